#!/bin/bash
# The release tarball as a distribution takes it: package_source writes,
# under nameswap-VERSION/, exactly the files git tracks (in a tree without
# git: the tree's files but its build folders), and the tree it unpacks to
# builds and runs through its own launcher, without git. Every checkout of
# one commit gives the same bytes: at umask 077, on a tmpfs, at a path with
# a blank, in another time zone, with untracked files whose names hold a
# quote, a TAB, a semicolon and a newline; and so does the unpacked tree.
# Usage: source_package_test.sh BUILD_DIR SOURCE_DIR VERSION EPOCH
build=$1 source_dir=$2 version=$3 epoch=$4
test_name="source package test"
source "${BASH_SOURCE[0]%/*}/steps.sh"
top="nameswap-$version"
tarball() { # SOURCE OUTPUT_DIR: the tarball of SOURCE, as package_source makes it
  mkdir -p "$2"
  env -u SOURCE_DATE_EPOCH bash "$source_dir/cmake/source_tarball.sh" "$1" "$2" "$top" "$epoch" \
    >"$work/tarball.log" 2>&1 || fail "$(cat "$work/tarball.log")"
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
  tracked=$(git -C "$source_dir" ls-files | sort)
else
  tracked=$(cd "$source_dir" && find . -path './build*' -prune -o -path './obj-*' -prune -o \
    -type f -print | sed 's|^\./||' | sort)
fi
[[ $listing == "$tracked" ]] || fail "not the tracked files:
$(diff <(echo "$tracked") <(echo "$listing") | sed -n 's/^[<>]/  &/p')"
modes=$(tar -tvzf "$made" | awk '{print $1 " " $2}' | sort -u | tr '\n' ',')
[[ $modes == "-rw-r--r-- 0/0,-rwxr-xr-x 0/0,drwxr-xr-x 0/0," ]] || fail "modes and owners: $modes"

if $in_git; then
  step="two clones, one at umask 077 on a tmpfs with untracked names that need quoting"
  (umask 022 && git clone -q "$source_dir" "$work/clone one") || fail "git clone"
  tarball "$work/clone one" "$work/one"
  other="$work/clone two"
  if [[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs ]]; then
    shm=$(mktemp -d /dev/shm/nameswap-source-test.XXXXXX)
    trap 'rm -rf "$work" "$shm"' EXIT
    other="$shm/clone two"
  else
    echo "source package test: skipped: the tmpfs part: /dev/shm is not a tmpfs here" >&2
  fi
  (umask 077 && git clone -q "$source_dir" "$other") || fail "git clone"
  for name in 'we"ird' $'a\ttab' 'semi;colon' $'new\nline' 'src/untracked.cpp'; do
    (umask 077 && echo untracked >"$other/$name")
  done
  (umask 077 && TZ=Pacific/Kiritimati tarball "$other" "$work/two")
  cmp "$work/one/$top.tar.gz" "$work/two/$top.tar.gz" >/dev/null ||
    fail "the two clones' tarballs differ: $(diff <(tar -tvzf "$work/one/$top.tar.gz") \
      <(tar -tvzf "$work/two/$top.tar.gz") | head -5)"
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
