#!/bin/bash
# The launcher ./nameswap as a newcomer meets it, in scratch copies of the
# checkout: the first start builds and says so, a start with nothing changed
# does not, a source dated in the future builds once, a copied checkout
# builds its own sources, a stale program whose build folder cannot be
# written still runs, and a missing package without root or sudo is named
# before anything else. Usage: launcher_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

checkout() {
  mkdir -p "$1"
  (cd "$source_dir" && cp -a src doc scripts CMakeLists.txt packaging.cmake nameswap "$1/")
}
# Runs a launcher; its standard error goes to $work/err.
start() { "$@" 2>"$work/err"; }
said() { cat "$work/err"; }

checkout "$work/a"
version=$(start "$work/a/nameswap" --version) || fail "the first start failed: $(said)"
[[ $version == "nameswap "* ]] || fail "--version: $version"
[[ $(said) == "nameswap: building nameswap …" ]] || fail "the first start said: $(said)"
start "$work/a/nameswap" --version >/dev/null
[[ -z $(said) ]] || fail "a start with nothing changed said: $(said)"

touch -d '+1 day' "$work/a/src/main.cpp"
start "$work/a/nameswap" --version >/dev/null
[[ $(said) == *building* ]] || fail "a changed source did not build"
start "$work/a/nameswap" --version >/dev/null
[[ -z $(said) ]] || fail "a source dated in the future builds at every start: $(said)"

# The copy's build folder still names the original; the copy builds its own.
cp -a "$work/a" "$work/b"
sed -i 's/Exchange the names of two files\./Exchange the names of two files (the copy)./' \
  "$work/b/src/main.cpp"
[[ $(start "$work/b/nameswap" --help | sed -n 2p) == *"(the copy)." ]] ||
  fail "the copy ran another program: $(said)"
[[ $(start "$work/a/nameswap" --help | sed -n 2p) != *"(the copy)." ]] ||
  fail "the original ran the copy's program"

# Out of date, the build folder not writable (for root: run as nobody).
echo "// changed" >>"$work/a/src/main.cpp"
if [[ $(id -u) == 0 ]]; then
  chmod -R go+rX "$work/a"
  version=$(start setpriv --reuid=65534 --regid=65534 --clear-groups "$work/a/nameswap" --version)
else
  chmod -R a-w "$work/a/build"
  version=$(start "$work/a/nameswap" --version)
  chmod -R u+w "$work/a/build"
fi
[[ $version == "nameswap "* ]] || fail "the program built before did not run: $(said)"
[[ $(said) == "nameswap: the sources have changed, but "*" cannot be written: running the program built before" ]] ||
  fail "no warning: $(said)"

# No root and no sudo: stand-ins for dpkg-query and id, and a PATH with only
# what the launcher needs before it builds.
stubs="$work/stubs"
mkdir "$stubs"
for tool in bash dirname readlink find sort grep mkdir rm cat; do
  ln -s "$(command -v "$tool")" "$stubs/$tool"
done
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"
printf '#!/bin/sh\neval last=\\${$#}\n[ "$last" = ninja-build ] && echo "deinstall ok config-files" || echo "install ok installed"\n' \
  >"$stubs/dpkg-query"
chmod +x "$stubs/id" "$stubs/dpkg-query"
checkout "$work/c"
status=0
PATH=$stubs start "$work/c/nameswap" --version || status=$?
((status == 1)) || fail "status $status without the package"
[[ $(said) == "missing Debian packages: ninja-build; install them as root with: apt-get install ninja-build" ]] ||
  fail "the message: $(said)"
[[ ! -e $work/c/build/nameswap ]] || fail "it built without the package"
