#!/bin/bash
# Builds the Debian package, checks it as a Debian maintainer would (lintian,
# no error or warning), unpacks it into a scratch root and uses what is
# inside: the program's --version and its man page. Two builds, at another
# umask, time zone and locale, on another file system (a tmpfs) and without
# SOURCE_DATE_EPOCH, give the same bytes, dated by the newest changelog
# entry. Without dpkg-shlibdeps, cpack fails and leaves no package.
# Usage: package_test.sh CPACK BUILD_DIR VERSION
cpack=$1 build=$2 version=$3
test_name="package test"
source "${BASH_SOURCE[0]%/*}/steps.sh"
step="building the package"

# The package as two builders with nothing in common make it.
package() { # OUT UMASK TZ [FOLDER]
  local folder=${4:-$work/$1}
  (umask "$2" && env -u SOURCE_DATE_EPOCH TZ="$3" LC_ALL=C \
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$folder") >"$work/$1.log" 2>&1 ||
    fail "cpack: $(cat "$work/$1.log")"
}
package out 022 UTC
arch=$(dpkg --print-architecture)
deb="$work/out/nameswap_${version}_${arch}.deb"
[[ -f $deb ]] || fail "no $deb: $(ls "$work/out")"

step="the package's control fields"
[[ $(dpkg-deb -f "$deb" Package) == nameswap ]] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "Version: $(dpkg-deb -f "$deb" Version)"
[[ $(dpkg-deb -f "$deb" Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer is not Name <address>: $(dpkg-deb -f "$deb" Maintainer)"

step="a second build at umask 077, in another time zone"
package again 077 Pacific/Kiritimati
cmp "$deb" "$work/again/${deb##*/}" >/dev/null || fail "the two packages differ"

# A folder's own size differs between file systems (4096 on ext4, 60-80 on
# tmpfs); the package must not.
step="a build on a tmpfs"
tmpfs_folder "$step"
if [[ -n $shm ]]; then
  package tmpfs 022 UTC "$shm"
  cmp "$deb" "$shm/${deb##*/}" >/dev/null ||
    fail "the package built on a tmpfs differs: Installed-Size $(dpkg-deb -f "$shm/${deb##*/}" Installed-Size), not $(dpkg-deb -f "$deb" Installed-Size)"
fi
step="the package's times"
release=$(zcat "$build/doc/changelog.gz" | sed -n 's/^ -- .*>  //p' | head -1)
stamp=$(LC_ALL=C TZ=UTC date -d "$release" '+%Y-%m-%d %H:%M')
times=$(TZ=UTC dpkg-deb -c "$deb" | awk '{print $4 " " $5}' | sort -u)
[[ $times == "$stamp" ]] || fail "files dated $times, not $stamp (the newest changelog entry)"
# Built before its release date (SOURCE_DATE_EPOCH later than the files'
# own times): every entry is dated by it all the same, not only those newer.
step="a build dated before the release"
later=4102444800  # 2100-01-01
(SOURCE_DATE_EPOCH=$later "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/later") \
  >"$work/later.log" 2>&1 || fail "cpack: $(cat "$work/later.log")"
times=$(TZ=UTC dpkg-deb -c "$work/later/${deb##*/}" | awk '{print $4 " " $5}' | sort -u)
[[ $times == "2100-01-01 00:00" ]] || fail "files dated $times, not by SOURCE_DATE_EPOCH"

# Installed-Size as dpkg-gencontrol counts a tree: each regular file or
# symbolic link its size rounded up to a KiB (a file under several names
# once), every other entry one KiB, the top folder included. Counted here
# from the files the package installs, apart from the code that wrote it.
step="the package's Installed-Size"
dpkg-deb -x "$deb" "$work/counted"
counted=$(cd "$work/counted" && find . -mindepth 1 -printf '%y %i %s\n' | awk '
  BEGIN { kib = 1 }
  $1 == "f" || $1 == "l" { if (!seen[$2]++) kib += int(($3 + 1023) / 1024); next }
  { kib += 1 }
  END { print kib }')
declared=$(dpkg-deb -f "$deb" Installed-Size)
[[ $declared == "$counted" ]] || fail "Installed-Size $declared, not $counted"

step="the package's modes"
modes=$(dpkg-deb -c "$deb" | awk '{print $1}' | sort -u | tr '\n' ' ')
[[ $modes == "-rw-r--r-- -rwxr-xr-x drwxr-xr-x " ]] || fail "modes: $modes"

# lintian's default profile: no error, no warning. Its pedantic and
# informational tags are printed for the record.
step="lintian"
tags=$(lintian -IL +pedantic "$deb" 2>/dev/null || true)
[[ -z $tags ]] || printf '%s\n' "$tags"
if grep -qE '^(E|W): ' <<<"$tags"; then fail "errors or warnings"; fi

# What the binary needs, read off it by dpkg-shlibdeps: every shared library
# it is linked with, the terminfo library among them.
step="the package's dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *"libtinfo"* ]] || fail "Depends lacks the terminfo library: $depends"
for library in $(readelf -d "$build/nameswap" | sed -n 's/.*Shared library: \[\(lib[a-z+_]*\).*/\1/p'); do
  [[ $library == libc || $library == libm || $library == libgcc_s || $depends == *"$library"* ]] ||
    fail "Depends lacks $library: $depends"
done

step="the files in the package"
dpkg-deb -x "$deb" "$work/root"
files=$(cd "$work/root" && find . -type f | sort)
[[ $files == $'./usr/bin/nameswap\n./usr/share/doc/nameswap/changelog.gz\n./usr/share/doc/nameswap/copyright\n./usr/share/man/man1/nameswap.1.gz' ]] ||
  fail "files: $files"

step="the program's hardening"
binary="$work/root/usr/bin/nameswap"
[[ $(readelf -h "$binary") == *"DYN (Position-Independent Executable file)"* ]] || fail "not PIE"
readelf -d "$binary" | grep -q 'BIND_NOW' || fail "no BIND_NOW: not full RELRO"
# Control-flow protection: the program carries the IBT and SHSTK property
# where every object linked in does. The C library's start-up files of
# Debian 12 do not, and the linker then drops it: the program's own objects
# still carry it.
if grep -q -- '-fcf-protection' "$build/compile_commands.json"; then
  startup=$(cc -print-file-name=Scrt1.o 2>/dev/null || true)
  if [[ -f $startup ]] && readelf -n "$startup" | grep -q 'IBT, SHSTK'; then
    readelf -n "$binary" | grep -q 'IBT, SHSTK' || fail "no IBT and SHSTK property"
  else
    object=$(find "$build/src" -name 'main.cpp.o' | head -1)
    readelf -n "$object" | grep -q 'IBT, SHSTK' || fail "$object has no IBT and SHSTK property"
  fi
fi

step="using what the package installs"
[[ $("$binary" --version) == "nameswap $version" ]] || fail "--version: $("$binary" --version)"
zcat "$work/root/usr/share/doc/nameswap/changelog.gz" | head -1 | grep -qF "nameswap ($version)" ||
  fail "the changelog's newest entry is not $version"
page="$work/root/usr/share/man/man1/nameswap.1.gz"
[[ -z $(zcat "$page" | groff -man -ww -z 2>&1) ]] || fail "the man page has warnings"
zcat "$page" | groff -man -Tutf8 2>/dev/null | grep -q "nameswap $version" || fail "no version in the page"

# Without dpkg-shlibdeps CPack would make a package with no dependencies and
# exit 0. Hidden in a private mount namespace (CMake's find_program looks in
# /usr/bin whatever PATH says), cpack must fail, say why and leave nothing.
# And with a dpkg-shlibdeps that yields no dependencies, CPack would make a
# package without Depends: none is left behind either.
shlibdeps=$(command -v dpkg-shlibdeps)
unshare=(unshare -m --propagation private)
[[ $(id -u) == 0 ]] || unshare=(unshare -r -m --propagation private)
printf '#!/bin/sh\n[ "$1" = --version ] && exit 0\necho "shlibs:Depends="\n' >"$work/no-depends"
chmod +x "$work/no-depends"
for stand_in in /dev/null "$work/no-depends"; do
  if [[ $stand_in == /dev/null ]]; then
    step="cpack without dpkg-shlibdeps"
    said="dpkg-shlibdeps"
  else
    step="cpack with a dpkg-shlibdeps that yields no dependencies"
    said="dependencies were not computed"
  fi
  if ! command -v mount >/dev/null || ! "${unshare[@]}" true 2>/dev/null; then
    echo "package test: skipped: $step: no private mount namespace here (unshare -m, mount)" >&2
    continue
  fi
  status=0
  rm -rf "$work/unlinked"
  "${unshare[@]}" sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$stand_in" \
    "$shlibdeps" "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/unlinked" \
    >"$work/unlinked.log" 2>&1 || status=$?
  ((status != 0)) || fail "cpack succeeded: $(cat "$work/unlinked.log")"
  grep -q "$said" "$work/unlinked.log" || fail "it did not say \"$said\": $(cat "$work/unlinked.log")"
  left=$(find "$work/unlinked" -name '*.deb' 2>/dev/null || true)
  [[ -z $left ]] || fail "it left $left"
done
