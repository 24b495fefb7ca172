#!/bin/bash
# The release tarball as a distribution takes it: package_source writes,
# under nameswap-VERSION/, exactly the files of the commit (in a tree without
# git: the tree's files but its build folders), and the tree it unpacks to
# builds and runs through its own launcher, without git. Every checkout of
# one commit gives the same bytes: staged on a disk and on a tmpfs, made by
# another user than the checkout's, at umask 077, at a path with a blank,
# in another time zone, with untracked files whose names hold a quote, a
# TAB, a semicolon and a newline, and with a tracked file edited and one
# deleted (said, and left out), and whatever the builder's git settings
# (line ends, attributes); and so does the unpacked tree. What is left out
# is said on standard error, each path once. The caller's
# SOURCE_DATE_EPOCH dates every entry.
# Usage: source_package_test.sh BUILD_DIR SOURCE_DIR VERSION EPOCH
build=$1 source_dir=$2 version=$3 epoch=$4
test_name="source package test"
source "${BASH_SOURCE[0]%/*}/steps.sh"
top="nameswap-$version"
# The script under test, copied where another user can run it: the checkout
# may sit in a folder only its owner can enter (a 0700 home, /root).
script="$work/source_tarball.sh"
cp "$source_dir/cmake/source_tarball.sh" "$script"
chmod 755 "$script"
tarball() { # SOURCE OUTPUT_DIR [COMMAND PREFIX...]: the tarball of SOURCE, as package_source makes it
  local from=$1 into=$2
  shift 2
  mkdir -p "$into"
  "$@" env -u SOURCE_DATE_EPOCH bash "$script" "$from" "$into" "$top" \
    "$epoch" >"$work/tarball.log" 2>&1 || fail "$(cat "$work/tarball.log")"
}
step="making the tarball"

cmake --build "$build" --target package_source >"$work/build.log" 2>&1 || fail "$(cat "$work/build.log")"
made="$build/$top.tar.gz"
[[ -f $made ]] || fail "no $made"

step="the files in the tarball"
listing=$(tar -tzf "$made" | grep -v '/$' | sort)
outside=$(grep -v "^$top/" <<<"$listing" || true)
[[ -z $outside ]] || fail "files outside $top/: $outside"
listing=$(sed "s|^$top/||" <<<"$listing")
in_git=false
if command -v git >/dev/null && git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
  in_git=true
  tracked=$(git -C "$source_dir" ls-tree -r --name-only --full-tree HEAD | sort)
else
  tracked=$(cd "$source_dir" && find . -path './build*' -prune -o -path './obj-*' -prune -o \
    -type f -print | sed 's|^\./||' | sort)
fi
[[ $listing == "$tracked" ]] || fail "not the committed files:
$(diff <(echo "$tracked") <(echo "$listing") | sed -n 's/^[<>]/  &/p')"
modes=$(tar -tvzf "$made" | awk '{print $1 " " $2}' | sort -u | tr '\n' ',')
[[ $modes == "-rw-r--r-- 0/0,-rwxr-xr-x 0/0,drwxr-xr-x 0/0," ]] || fail "modes and owners: $modes"

if $in_git; then
  # Clone one is made by another user than its owner where the suite runs as
  # root, staged on the disk; clone two at umask 077, staged on a tmpfs, with
  # untracked names that need quoting, a tracked file edited and one
  # deleted.
  step="two clones, by two builders with nothing in common"
  chmod 755 "$work"
  (umask 022 && git clone -q "$source_dir" "$work/clone one") || fail "git clone"
  mkdir -m 1777 "$work/staging"
  builder=(env TMPDIR="$work/staging")
  if [[ $(id -u) == 0 ]] && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    mkdir -m 777 "$work/one"
    # git refuses a repository of another owner unless told it is safe.
    builder=(setpriv --reuid=65534 --regid=65534 --clear-groups env TMPDIR="$work/staging"
      GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0='*')
  else
    echo "source package test: skipped: a build by another user: not root here" >&2
  fi
  tarball "$work/clone one" "$work/one" "${builder[@]}"
  (umask 077 && git clone -q "$source_dir" "$work/clone two") || fail "git clone"
  other="$work/clone two"
  for name in 'we"ird' $'a\ttab' 'semi;colon' $'new\nline' 'src/untracked.cpp'; do
    (umask 077 && echo untracked >"$other/$name")
  done
  echo "// an edit not committed" >>"$other/src/main.cpp"
  rm "$other/README.md"
  staging=()
  tmpfs_folder "staging the second clone on a tmpfs"
  [[ -z $shm ]] || staging=(env TMPDIR="$shm")
  (umask 077 && TZ=Pacific/Kiritimati tarball "$other" "$work/two" "${staging[@]}")
  cmp "$work/one/$top.tar.gz" "$work/two/$top.tar.gz" >/dev/null ||
    fail "the two clones' tarballs differ: $({ diff <(tar -tvzf "$work/one/$top.tar.gz") \
      <(tar -tvzf "$work/two/$top.tar.gz") || true; } | head -5 || true)"
  grep -q "left out: .*README.md" "$work/tarball.log" && grep -q "src/main.cpp" "$work/tarball.log" ||
    fail "it did not say what it left out: $(cat "$work/tarball.log")"
  modes=$(tar -tvzf "$work/one/$top.tar.gz" | awk '{print $2}' | sort -u | tr '\n' ',')
  [[ $modes == "0/0," ]] || fail "owners of the other user's tarball: $modes"

  # A builder's git settings that change what git archive writes: line
  # ends converted on the way out, and attributes that leave files out.
  step="a builder's git settings"
  git clone -q "$source_dir" "$work/clone three" || fail "git clone"
  git -C "$work/clone three" config core.autocrlf true
  git -C "$work/clone three" config core.eol crlf
  printf '* text eol=crlf\nREADME.md export-ignore\n' >"$work/clone three/.git/info/attributes"
  tarball "$work/clone three" "$work/three"
  cmp "$work/one/$top.tar.gz" "$work/three/$top.tar.gz" >/dev/null ||
    fail "the builder's git settings changed the tarball"

  # The warning goes to standard error, for one changed file as for many,
  # each path named once, a rename's two as one entry.
  step="what is left out, said"
  git clone -q "$source_dir" "$work/clone four" || fail "git clone"
  four="$work/clone four"
  warned() { # the warning's list, from standard error only
    mkdir -p "$work/four"
    bash "$script" "$four" "$work/four" "$top" "$epoch" >"$work/four.out" 2>"$work/four.err" ||
      fail "$(cat "$work/four.err")"
    ! grep -q "warning" "$work/four.out" || fail "the warning went to standard output"
    sed -n 's/^warning: .*left out: //p' "$work/four.err"
  }
  echo "// an edit" >>"$four/src/main.cpp"
  [[ $(warned) == "src/main.cpp" ]] || fail "one changed file: $(cat "$work/four.err")"
  git -C "$four" checkout -q -- src/main.cpp
  git -C "$four" mv LICENSE LICENCE.txt
  [[ $(warned) == "LICENSE -> LICENCE.txt" ]] || fail "a staged rename: $(cat "$work/four.err")"

  step="the caller's SOURCE_DATE_EPOCH"
  mkdir "$work/dated"
  SOURCE_DATE_EPOCH=1700000000 bash "$script" "$work/clone one" \
    "$work/dated" "$top" "$epoch" >"$work/dated.log" 2>&1 || fail "$(cat "$work/dated.log")"
  times=$(TZ=UTC tar -tvzf "$work/dated/$top.tar.gz" | awk '{print $4 " " $5}' | sort -u)
  [[ $times == "2023-11-14 22:13" ]] || fail "entries dated $times"
fi

step="the unpacked tarball's own tarball, without git"
tar -xzf "$made" -C "$work"
tree="$work/$top"
[[ ! -e $tree/.git ]] || fail "the tarball holds .git"
tarball "$tree" "$work/again"
cmp "$made" "$work/again/$top.tar.gz" >/dev/null || fail "the unpacked tree gives other bytes"

step="the unpacked tarball's launcher, without git"
answer=$(cd "$work" && "$tree/nameswap" --version 2>"$work/err") ||
  fail "status $?: $(cat "$work/err")"
[[ $answer == "nameswap $version" ]] || fail "--version: $answer"
