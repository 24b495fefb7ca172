#!/bin/bash
# Builds the Debian package, checks it as a Debian maintainer would (lintian,
# no error or warning), unpacks it into a scratch root and uses what is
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
[[ $(dpkg-deb -f "$deb" Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: Name <address>"

# lintian's default profile: no error, no warning. Its pedantic and
# informational tags are printed for the record.
tags=$(lintian -IL +pedantic "$deb" 2>/dev/null || true)
[[ -z $tags ]] || printf '%s\n' "$tags"
if grep -qE '^(E|W): ' <<<"$tags"; then fail "lintian reports errors or warnings"; fi

# What the binary needs, read off it by dpkg-shlibdeps: every shared library
# it is linked with, the terminfo library among them.
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *"libtinfo"* ]] || fail "Depends lacks the terminfo library: $depends"
for library in $(readelf -d "$build/nameswap" | sed -n 's/.*Shared library: \[\(lib[a-z+_]*\).*/\1/p'); do
  [[ $library == libc || $library == libm || $library == libgcc_s || $depends == *"$library"* ]] ||
    fail "Depends lacks $library: $depends"
done

listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sort)
for file in ./usr/bin/nameswap ./usr/share/man/man1/nameswap.1.gz \
  ./usr/share/doc/nameswap/copyright ./usr/share/doc/nameswap/changelog.gz; do
  grep -qxF "$file" <<<"$listing" || fail "the package lacks $file"
done

dpkg-deb -x "$deb" "$work/root"
files=$(cd "$work/root" && find . -type f | sort)
[[ $files == $'./usr/bin/nameswap\n./usr/share/doc/nameswap/changelog.gz\n./usr/share/doc/nameswap/copyright\n./usr/share/man/man1/nameswap.1.gz' ]] ||
  fail "files: $files"
binary="$work/root/usr/bin/nameswap"
[[ $(readelf -h "$binary") == *"DYN (Position-Independent Executable file)"* ]] || fail "not PIE"
readelf -d "$binary" | grep -q 'BIND_NOW' || fail "no BIND_NOW: not full RELRO"
[[ $("$binary" --version) == "nameswap $version" ]] || fail "--version"
zcat "$work/root/usr/share/doc/nameswap/changelog.gz" | head -1 | grep -qF "nameswap ($version)" ||
  fail "the changelog's newest entry is not $version"
page="$work/root/usr/share/man/man1/nameswap.1.gz"
[[ -z $(zcat "$page" | groff -man -ww -z 2>&1) ]] || fail "the man page has warnings"
zcat "$page" | groff -man -Tutf8 2>/dev/null | grep -q "nameswap $version" || fail "no version in the page"
