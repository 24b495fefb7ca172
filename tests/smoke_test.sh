#!/bin/sh
# The program as a script uses it, with nothing but what the build needs:
# --version and --help, then runs in a scratch folder: a swap and an empty
# name that cancels with the names on standard input, a swap with the names
# as operands, and a usage error.
# Usage: smoke_test.sh PROGRAM VERSION
set -u
program=$1 version=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() {
  echo "smoke test: $*" >&2
  exit 1
}
banner="--- nameswap: file name swap ---"

out=$("$program" --version) || fail "--version: status $?"
[ "$out" = "nameswap $version" ] || fail "--version printed: $out"
out=$("$program" --help) || fail "--help: status $?"
case $out in "Usage: nameswap "*) ;; *) fail "--help printed: $out" ;; esac

cd "$work" || fail "cannot enter $work"
printf 'file A' >a
printf 'file B' >b
out=$(printf 'a\nb\n' | "$program") || fail "the swap: status $?"
[ "$out" = "$banner
Rename Successful !!!" ] || fail "the swap printed: $out"
[ "$(cat a)" = "file B" ] && [ "$(cat b)" = "file A" ] || fail "a: $(cat a), b: $(cat b)"
[ "$(ls)" = "a
b" ] || fail "the folder holds: $(ls)"

out=$(printf '\n' | "$program")
status=$?
[ $status = 1 ] || fail "the cancel: status $status"
[ "$out" = "$banner
Renaming Aborted by User !!!" ] || fail "the cancel printed: $out"
[ "$(cat a)" = "file B" ] || fail "a after the cancel: $(cat a)"

out=$("$program" a b) || fail "the swap of operands: status $?"
[ "$out" = "$banner
Rename Successful !!!" ] || fail "the swap of operands printed: $out"
[ "$(cat a)" = "file A" ] && [ "$(cat b)" = "file B" ] || fail "a: $(cat a), b: $(cat b)"

"$program" a 2>/dev/null
status=$?
[ $status = 64 ] || fail "one operand: status $status"
