# Sourced by the shell tests. Gives a scratch folder $work (removed at the
# end), `step`, naming what runs now, and `fail MESSAGE`, which says the test,
# the step and the message, and ends the test. Any command that fails where
# nothing checks it fails the step too, with its line: no command ends a test
# without a word. REQUIRES: $test_name, set before it is sourced.
work=$(mktemp -d "${TMPDIR:-/tmp}/${test_name// /-}.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
step="setting up"
fail() {
  printf '%s: %s: %s\n' "$test_name" "$step" "$1" >&2
  exit 1
}
trap 'fail "line $LINENO failed: $BASH_COMMAND"' ERR
set -uEeo pipefail
