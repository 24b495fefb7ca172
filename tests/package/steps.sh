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


# A folder on a tmpfs for the test, in $shm: /dev/shm where it is a tmpfs
# that can be written; else $shm is empty and the step is skipped, saying
# why.
tmpfs_folder() { # STEP
  shm=""
  if [[ $(stat -f -c %T /dev/shm 2>/dev/null) != tmpfs ]]; then
    echo "$test_name: skipped: $1: /dev/shm is not a tmpfs here" >&2
  elif ! shm=$(mktemp -d /dev/shm/nameswap-test.XXXXXX 2>/dev/null); then
    shm=""
    echo "$test_name: skipped: $1: /dev/shm cannot be written here" >&2
  else
    trap 'rm -rf "$work" "$shm"' EXIT
  fi
}
