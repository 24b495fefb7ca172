#!/bin/bash
# Builds the Debian package, unpacks it into a scratch root and uses what is
# inside: the program's --version and its man page.
# Usage: package_test.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
arch=$(dpkg --print-architecture)
deb="$work/out/nameswap_${version}_${arch}.deb"
[[ -f $deb ]] || { ls "$work/out" >&2; echo "no $deb" >&2; exit 1; }

fail() { echo "$*" >&2; exit 1; }
[[ $(dpkg-deb -f "$deb" Package) == nameswap ]] || fail "wrong package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "wrong version"
# What the binary needs, read off it by dpkg-shlibdeps: the C library (the
# C++ runtime and the terminfo library are linked in).
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *"libc6 "* ]] || fail "Depends lacks libc6: $depends"
for library in $(readelf -d "$build/nameswap" | sed -n 's/.*Shared library: \[\(lib[a-z]*\).*/\1/p'); do
  [[ $library == libc || $library == libm || $depends == *"$library"* ]] ||
    fail "Depends lacks $library: $depends"
done

dpkg-deb -x "$deb" "$work/root"
files=$(cd "$work/root" && find . -type f | sort)
[[ $files == $'./usr/bin/nameswap\n./usr/share/man/man1/nameswap.1' ]] || fail "files: $files"
[[ $("$work/root/usr/bin/nameswap" --version) == "nameswap $version" ]] || fail "--version"
page="$work/root/usr/share/man/man1/nameswap.1"
[[ -z $(groff -man -ww -z "$page" 2>&1) ]] || fail "the man page has warnings"
groff -man -Tutf8 "$page" 2>/dev/null | grep -q "nameswap $version" || fail "no version in the page"
