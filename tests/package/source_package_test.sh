#!/bin/bash
# The release tarball as a distribution takes it: cpack's source package
# holds, under nameswap-VERSION/, exactly the files git tracks (in a tree
# without git: the tree's files but its build folders), and the tree it
# unpacks to builds and runs through its own launcher, without git.
# Usage: source_package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
cpack=$1 build=$2 source_dir=$3 version=$4
test_name="source package test"
source "${BASH_SOURCE[0]%/*}/steps.sh"
step="making the tarball"

"$cpack" --config "$build/CPackSourceConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "$(cat "$work/cpack.log")"
made=$(cd "$work/out" && ls)
[[ $made == *"nameswap-$version.tar.gz"* ]] || fail "cpack made: $made"
[[ $(ls "$work/out"/*.tar* | wc -l) == 1 ]] || fail "more than one archive: $made"

step="the files in the tarball"
listing=$(tar -tzf "$work/out/nameswap-$version.tar.gz" | grep -v '/$' | sort)
outside=$(grep -v "^nameswap-$version/" <<<"$listing" || true)
[[ -z $outside ]] || fail "files outside nameswap-$version/: $outside"
listing=$(sed "s|^nameswap-$version/||" <<<"$listing")
if command -v git >/dev/null && git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
  tracked=$(git -C "$source_dir" ls-files | sort)
else
  tracked=$(cd "$source_dir" && find . -path './build*' -prune -o -path './obj-*' -prune -o \
    -type f -print | sed 's|^\./||' | sort)
fi
[[ $listing == "$tracked" ]] || fail "not the tracked files:
$(diff <(echo "$tracked") <(echo "$listing") | sed -n 's/^[<>]/  &/p')"

step="the unpacked tarball's launcher, without git"
tar -xzf "$work/out/nameswap-$version.tar.gz" -C "$work"
tree="$work/nameswap-$version"
[[ ! -e $tree/.git ]] || fail "the tarball holds .git"
answer=$(cd "$work" && "$tree/nameswap" --version 2>"$work/err") ||
  fail "status $?: $(cat "$work/err")"
[[ $answer == "nameswap $version" ]] || fail "--version: $answer"
