#!/bin/bash
# ./scripts/test's knobs, with stand-ins for the tools it runs: JOBS reaches
# every build and every test run, and the environment of the tests (the
# launcher test builds with as many); without JOBS, the processors; what
# apt-get says goes to the log, and is shown when the install fails.
# Usage: test_script_test.sh SOURCE_DIR
source_dir=$1
test_name="test script test"
source "${BASH_SOURCE[0]%/*}/steps.sh"

mkdir -p "$work/checkout" "$work/stubs"
cp -a "$source_dir/scripts" "$work/checkout/"
calls="$work/calls"
# cmake and ctest note their arguments and the JOBS they see.
for tool in cmake ctest; do
  printf '#!/bin/bash\necho "%s JOBS=${JOBS:-unset} $*" >>%q\n' "$tool" "$calls" >"$work/stubs/$tool"
done
printf '#!/bin/sh\necho 14.0.6\n' >"$work/stubs/clang"
printf '#!/bin/sh\necho 7\n' >"$work/stubs/nproc"
# Every package installed but ninja-build, which apt-get fails to install.
printf '#!/bin/sh\neval last=\\${$#}\n[ "$last" = ninja-build ] && echo "not-installed" || echo "install ok installed"\n' \
  >"$work/stubs/dpkg-query"
printf '#!/bin/sh\necho "E: no network here: $*"\nexit 100\n' >"$work/stubs/apt-get"
# As root, so that apt-get itself is run.
printf '#!/bin/sh\necho 0\n' >"$work/stubs/id"
chmod +x "$work/stubs"/*

run() { # ENV...
  rm -f "$calls"
  status=0
  env "$@" PATH="$work/stubs:$PATH" "$work/checkout/scripts/test" >"$work/out" 2>"$work/err" ||
    status=$?
}
# Every build and test run of the calls, with N jobs and JOBS=N.
expect_jobs() { # N
  local builds tests
  builds=$(grep -c '^cmake JOBS=.* --build ' "$calls") || true
  tests=$(grep -c '^ctest ' "$calls") || true
  ((builds == 4 && tests == 4)) || fail "$builds builds and $tests test runs: $(cat "$calls")"
  ! grep -E '^(cmake JOBS=.* --build|ctest) ' "$calls" | grep -vqE "^(cmake|ctest) JOBS=$1 .*-j $1( |$)" ||
    fail "not every one with $1 jobs: $(cat "$calls")"
}

step="apt-get failing"
run
((status != 0)) || fail "it went on"
[[ $(<"$work/err") == *"nameswap: installing the Debian packages failed; its log"*"E: no network here"* ]] ||
  fail "apt-get's words were not shown: $(cat "$work/err")"
[[ ! -s $work/out ]] || fail "apt-get's output reached standard output: $(cat "$work/out")"

# From here every package is installed.
printf '#!/bin/sh\necho "install ok installed"\n' >"$work/stubs/dpkg-query"
step="JOBS=3"
run JOBS=3
((status == 0)) || fail "status $status: $(cat "$work/err")"
expect_jobs 3
step="JOBS unset: the processors"
run -u JOBS
((status == 0)) || fail "status $status: $(cat "$work/err")"
expect_jobs 7
