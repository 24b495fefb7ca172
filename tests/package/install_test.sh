#!/bin/bash
# `cmake --install` into a scratch prefix installs the program, its man page
# (compressed), the changelog and the copyright file, and nothing else.
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f -o -type l | sort)
expected=$'./bin/nameswap\n./share/doc/nameswap/changelog.gz\n./share/doc/nameswap/copyright\n./share/man/man1/nameswap.1.gz'
if [[ $installed != "$expected" ]]; then
  printf 'installed:\n%s\nexpected:\n%s\n' "$installed" "$expected" >&2
  exit 1
fi
[[ -x $prefix/bin/nameswap ]]
