#!/bin/bash
# `cmake --install` into a scratch prefix, at umask 077, installs the
# program, its man page (compressed), the changelog and the copyright file,
# and nothing else; every folder it makes is 0755, every file 0644 but the
# program's 0755. `DESTDIR` puts the same under it.
# Usage: install_test.sh CMAKE BUILD_DIR
cmake=$1 build=$2
test_name="install test"
source "${BASH_SOURCE[0]%/*}/steps.sh"
step="installing"
expected=$'./bin/nameswap\n./share/doc/nameswap/changelog.gz\n./share/doc/nameswap/copyright\n./share/man/man1/nameswap.1.gz'

for how in prefix destdir; do
  if [[ $how == prefix ]]; then
    top="$work/prefix"
    (umask 077 && "$cmake" --install "$build" --prefix "$top") >"$work/log" 2>&1 ||
      fail "--prefix: $(cat "$work/log")"
  else
    top="$work/destdir/opt/nameswap"
    (umask 077 && DESTDIR="$work/destdir" "$cmake" --install "$build" --prefix /opt/nameswap) \
      >"$work/log" 2>&1 || fail "DESTDIR: $(cat "$work/log")"
  fi
  installed=$(cd "$top" && find . -type f -o -type l | sort)
  [[ $installed == "$expected" ]] || fail "$how: installed:"$'\n'"$installed"
  modes=$(cd "$work/$how" && find . -printf '%m %y %p\n' | sort -k3)
  wrong=$(grep -vE '^(755 d|644 f|755 f \./(.*/)?bin/nameswap$)' <<<"$modes" || true)
  [[ -z $wrong ]] || fail "$how: modes at umask 077:"$'\n'"$wrong"
done

# The README's way back: the files the manifest lists, then the doc folder.
step="uninstalling as the README says"
top="$work/again"
"$cmake" --install "$build" --prefix "$top" >"$work/log" 2>&1 || fail "$(cat "$work/log")"
xargs -d '\n' rm -f <"$build/install_manifest.txt"
rmdir "$top/share/doc/nameswap"
left=$(cd "$top" && find . -type f -o -type l)
[[ -z $left ]] || fail "left: $left"
[[ ! -e $top/share/doc/nameswap ]] || fail "the doc folder is left"
