#!/bin/bash
# The launcher ./nameswap as a newcomer meets it, in scratch copies of the
# checkout: the first start builds and says so, and builds what the install
# rule needs; a start with nothing changed does not build; a source dated in
# the future builds once; a broken edit fails at every start until it is
# mended; a copied checkout builds its own sources; a build folder that
# cannot be written runs the program it has, with a warning; three first
# starts at once build once; a build folder set up by hand is used as it is;
# the program does not keep the build lock, whether its start built or
# waited; a configure killed half-way is done again; a build interrupted
# (Ctrl-C, or SIGTERM, SIGHUP or SIGINT to the launcher alone) stops at once
# and the start ends by that signal, without starting the program, while a
# signal the caller ignored changes nothing; a Makefiles build folder builds
# in parallel unless CMAKE_BUILD_PARALLEL_LEVEL says otherwise; sh starts it
# under bash, and says so where bash is not on PATH; a build folder that
# cannot be made for a checkout never built is status 69, and one of another
# user says how to make it the user's; missing packages are named before
# anything else, cpack's among them. Every line the launcher writes begins
# with "nameswap: ". Usage: launcher_test.sh SOURCE_DIR
source_dir=$1
test_name="launcher test"
source "${BASH_SOURCE[0]%/*}/steps.sh"
# The steps that run as the user "nobody" (as root) must reach the folder.
chmod 755 "$work"
# A failed start's standard error goes with the failure.
fail() {
  printf '%s: %s: %s\n' "$test_name" "$step" "$1" >&2
  [[ -s $work/err ]] && printf '  its standard error:\n%s\n' "$(sed 's/^/    /' "$work/err")" >&2
  exit 1
}

checkout() {
  mkdir -p "$1"
  (cd "$source_dir" && cp -a src doc cmake scripts CMakeLists.txt nameswap "$1/")
}
# Runs one start: its status in $status, standard output in $out, standard
# error in $work/err and $err. Every line it said must begin "nameswap: ".
start() {
  status=0
  out=$("$@" 2>"$work/err") || status=$?
  err=$(<"$work/err")
  if grep -qv '^nameswap: ' "$work/err"; then fail "a line without \"nameswap: \""; fi
}
expect_status() { ((status == $1)) || fail "status $status, not $1; standard output: $out"; }
expect_said() { [[ $err == $1 ]] || fail "it said: $err"; }
help_line() { sed -n 2p <<<"$out"; }
original_help="Exchange the names of two files."

step="the first start"
checkout "$work/a"
start "$work/a/nameswap" --version
expect_status 0
[[ $out == "nameswap "* ]] || fail "--version: $out"
expect_said "nameswap: building nameswap …"
[[ ! -e $work/a/build/.configuring ]] || fail "the configure's marker stayed: every build would configure anew"

step="started by sh"
start sh "$work/a/nameswap" --version
expect_status 0
[[ $out == "nameswap "* ]] || fail "--version: $out"
expect_said ""

step="cmake --install right after the first start"
cmake --install "$work/a/build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  fail "$(cat "$work/install.log")"
[[ -f $work/prefix/share/man/man1/nameswap.1.gz ]] || fail "no man page installed"

step="a start with nothing changed"
start "$work/a/nameswap" --version
expect_status 0
expect_said ""

step="a source dated in the future"
touch -d '+1 day' "$work/a/src/main.cpp"
start "$work/a/nameswap" --version
expect_status 0
expect_said "nameswap: building nameswap …"
start "$work/a/nameswap" --version
expect_said ""

step="a broken edit"
cp "$work/a/src/main.cpp" "$work/main.cpp.good"
echo "this does not compile" >>"$work/a/src/main.cpp"
for attempt in first second; do
  start "$work/a/nameswap" --version
  ((status == 69)) || fail "the $attempt start after it: status $status, standard output: $out"
  [[ $err == *"nameswap: the build failed; the end of its log"* ]] ||
    fail "the $attempt start after it did not say that the build failed"
done
cp "$work/main.cpp.good" "$work/a/src/main.cpp"
start "$work/a/nameswap" --help
expect_status 0
[[ $(help_line) == "$original_help" ]] || fail "after the mend: $out"

step="a copied checkout"
# The copy's build folder still names the original; the copy builds its own.
cp -a "$work/a" "$work/b"
sed -i 's/Exchange the names of two files\./Exchange the names of two files (the copy)./' \
  "$work/b/src/cli/command_line.cpp"
start "$work/b/nameswap" --help
expect_status 0
[[ $(help_line) == *"(the copy)." ]] || fail "the copy ran another program: $out"
[[ $err == *"nameswap: this checkout was built at another path: configuring it anew"* ]] ||
  fail "it did not say that the checkout had moved: $err"
start "$work/a/nameswap" --help
[[ $(help_line) == "$original_help" ]] || fail "the original ran the copy's program: $out"

# Out of date, the build folder not writable: the program it has runs, with
# a warning, in the checkout itself and in a copy of it (edited, so that it
# is out of date too). Root writes anywhere, so root runs these as nobody.
cp -a "$work/a" "$work/d"
cp -a "$work/a" "$work/m"
echo "// changed" >>"$work/a/src/main.cpp"
echo "// changed" >>"$work/d/src/main.cpp"
changed="nameswap: the sources have changed, but * cannot be written: running the program built before"
moved="nameswap: this checkout was built at another path, but * cannot be written: running the program built there"
for checkout in a d m; do
  warning=$changed
  [[ $checkout == m ]] && warning=$moved
  step="the build folder of checkout $checkout cannot be written"
  if [[ $(id -u) == 0 ]]; then
    chmod -R go+rX "$work/$checkout"
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if ! "${as_nobody[@]}" test -x "$work/$checkout/nameswap"; then
      echo "launcher test: skipped: $step: user 65534 cannot reach $work" >&2
      continue
    fi
    start "${as_nobody[@]}" "$work/$checkout/nameswap" --help
  else
    chmod -R a-w "$work/$checkout/build"
    start "$work/$checkout/nameswap" --help
    chmod -R u+w "$work/$checkout/build"
  fi
  expect_status 0
  [[ $(help_line) == "$original_help" ]] || fail "not the program built before: $out"
  if [[ $(id -u) == 0 ]]; then
    # The folder is root's, as after sudo ./nameswap: how to make it nobody's.
    expect_said "nameswap: $work/$checkout/build belongs to root; make it yours again with: sudo chown -R nobody: '$work/$checkout/build'"$'\n'"$warning"
  else
    expect_said "$warning"
  fi
done

step="never built, and the build folder cannot be made"
checkout "$work/w"
if [[ $(id -u) == 0 ]]; then
  chmod -R go+rX "$work/w"
  start setpriv --reuid=65534 --regid=65534 --clear-groups "$work/w/nameswap" --version
else
  chmod a-w "$work/w"
  start "$work/w/nameswap" --version
  chmod u+w "$work/w"
fi
expect_status 69
expect_said "nameswap: cannot build: $work/w/build cannot be written"

step="sh, with bash not on PATH"
start env PATH=/nowhere /bin/sh "$work/a/nameswap" --version
expect_status 69
[[ $err == "nameswap: the launcher needs bash, which is installed ("*") but not on PATH (/nowhere)" ]] ||
  fail "it said: $err"

# Bash hidden in a mount namespace of the test's own: /dev/null, which no
# one may run, mounted over it.
step="sh, with bash not installed at all"
bash_path=$(command -v bash)
if unshare -m --propagation private true 2>/dev/null; then
  start unshare -m --propagation private /bin/sh -c \
    'for b in /bin/bash /usr/bin/bash "$1"; do [ -e "$b" ] && mount --bind /dev/null "$b"; done
     shift; exec env PATH=/nowhere /bin/sh "$@"' sh "$bash_path" "$work/a/nameswap" --version
  expect_status 69
  expect_said "nameswap: the launcher needs bash, which is not installed (apt-get install bash)"
else
  echo "launcher test: skipped: $step: no mount namespace here (unshare -m needs root)" >&2
fi

# What the launcher says never decides its status: standard error closed,
# or full, in a checkout that must build.
for where in "2>&-" "2>/dev/full"; do
  step="standard error $where, the sources changed"
  touch "$work/a/src/main.cpp"
  start bash -c "\"\$0\" --version $where" "$work/a/nameswap"
  expect_status 0
  [[ $out == "nameswap "* ]] || fail "the program did not run: $out"
done

# Waits up to a minute for FILE to hold TEXT.
wait_for_text() { # FILE TEXT
  local waited
  for ((waited = 0; waited < 600; ++waited)); do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to a minute for FILE to be there.
wait_for_file() { # FILE
  local waited
  for ((waited = 0; waited < 600; ++waited)); do
    [[ -e $1 ]] && return 0
    sleep 0.1
  done
  return 1
}
# Waits until process PID runs PROGRAM; false when it ends first.
wait_for_program() { # PID PROGRAM
  local waited
  for ((waited = 0; waited < 6000; ++waited)); do
    [[ $(readlink "/proc/$1/exe" || true) == "$2" ]] && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The first builds; the other two wait for its lock, and one of them then
# starts a program that waits for a name on a pipe that stays open: it
# must not keep the lock.
step="three first starts at once"
checkout "$work/c"
"$work/c/nameswap" --version >"$work/out1" 2>"$work/err1" &
pids[1]=$!
wait_for_text "$work/err1" "nameswap: building nameswap …" || fail "start 1: $(cat "$work/err1")"
"$work/c/nameswap" --version >"$work/out2" 2>"$work/err2" &
pids[2]=$!
mkfifo "$work/names3"
"$work/c/nameswap" <"$work/names3" >"$work/out3" 2>"$work/err3" &
pids[3]=$!
exec 7>"$work/names3"
wait_for_text "$work/err3" "nameswap: waiting for another start" ||
  fail "start 3 did not wait for the build: $(cat "$work/err3")"
building=0
for i in 1 2 3; do
  if ((i == 3)); then
    wait_for_program "${pids[3]}" "$work/c/build/nameswap" ||
      fail "start 3 did not start the program: $(cat "$work/err3")"
    flock -n "$work/c/build/.lock" true ||
      fail "the program of a start that waited holds the build lock"
    exec 7>&-
    status=0
    wait "${pids[3]}" || status=$?
    # The input ended before a name: cancelled.
    ((status == 1)) || fail "start 3: status $status: $(cat "$work/err3")"
  else
    wait "${pids[i]}" || fail "start $i: status $?: $(cat "$work/err$i")"
    [[ $(<"$work/out$i") == "nameswap "* ]] || fail "start $i printed: $(cat "$work/out$i")"
  fi
  if grep -qv '^nameswap: ' "$work/err$i"; then fail "start $i: $(cat "$work/err$i")"; fi
  if grep -qxF "nameswap: building nameswap …" "$work/err$i"; then building=$((building + 1)); fi
done
((building == 1)) || fail "$building starts built"
start "$work/c/nameswap" --version
expect_status 0
expect_said ""

step="the program started does not keep the build lock"
# The first start builds, so it holds the lock until it starts the program;
# the program then waits for a name on a pipe that stays open.
touch -d '+2 days' "$work/c/src/main.cpp"
mkfifo "$work/names"
"$work/c/nameswap" <"$work/names" >/dev/null 2>"$work/waiting.err" &
waiting=$!
exec 8>"$work/names"
# Built and started: the launcher's process is the program now.
for ((waited = 0; waited < 6000; ++waited)); do
  [[ $(readlink "/proc/$waiting/exe" || true) == "$work/c/build/nameswap" ]] && break
  kill -0 "$waiting" 2>/dev/null || fail "the first start ended: $(cat "$work/waiting.err")"
  sleep 0.1
done
[[ $(readlink "/proc/$waiting/exe") == "$work/c/build/nameswap" ]] ||
  fail "the first start did not start the program: $(cat "$work/waiting.err")"
flock -n "$work/c/build/.lock" true || fail "the program holds the build lock"
touch -d '+3 days' "$work/c/src/main.cpp"
start timeout 300 "$work/c/nameswap" --version
expect_status 0
expect_said "nameswap: building nameswap …"
exec 8>&-
status=0
wait "$waiting" || status=$?
# The input ended before a name: the run was cancelled.
((status == 1)) || fail "the waiting program ended with status $status: $(cat "$work/waiting.err")"

# Killed while it configures (here: once the configure has written the
# cache but the build files are not all there), a start leaves its marker,
# and the next one configures anew instead of building a folder half made.
step="a configure killed half-way"
checkout "$work/k"
killing="$work/killing"
mkdir "$killing"
cat >"$killing/cmake" <<STUB
#!/bin/bash
"$(command -v cmake)" "\$@"
if [[ " \$* " == *" -S "* ]]; then
  rm -f "$work/k/build/build.ninja"
  kill -KILL "\$PPID"
fi
STUB
chmod +x "$killing/cmake"
status=0
PATH="$killing:$PATH" "$work/k/nameswap" --version >/dev/null 2>"$work/err" || status=$?
((status == 137)) || fail "the start was not killed: status $status"
[[ -e $work/k/build/.configuring ]] || fail "no marker left by the configure that was killed"
start "$work/k/nameswap" --version
expect_status 0
[[ $out == "nameswap "* ]] || fail "after the killed configure: $out"

# Ctrl-C in the first build: the terminal's foreground process group (here
# the launcher's own) gets SIGINT; the build, in a group of its own, is
# stopped by the launcher. The start says what happened, shows no log, and
# ends by the signal itself, not with a status that looks like it; the
# next start builds.
step="a build interrupted"
checkout "$work/i"
(setsid bash -c 'source "$0"; ending_of "$@"' "${BASH_SOURCE[0]%/*}/ending_of.sh" \
  "$work/i.pid" "$work/i.end" "$work/i/nameswap" --version >/dev/null 2>"$work/err" &)
wait_for_text "$work/i/build/build.log" "Building CXX" || fail "the build did not begin: $(cat "$work/err")"
wait_for_file "$work/i.pid" || fail "no process id"
# The process group: the fifth field of /proc/PID/stat (after the name).
group=$(sed 's/.*) //' "/proc/$(<"$work/i.pid")/stat" | cut -d' ' -f3)
kill -INT -- "-$group"
wait_for_file "$work/i.end" || fail "the start did not end: $(cat "$work/err")"
[[ $(<"$work/i.end") == "signal 2" ]] || fail "it ended with $(<"$work/i.end"), not by SIGINT"
[[ $(<"$work/err") == $'nameswap: building nameswap …\nnameswap: the build was interrupted' ]] ||
  fail "it said: $(cat "$work/err")"
start "$work/i/nameswap" --version
expect_status 0
[[ $out == "nameswap "* ]] || fail "after the interrupted build: $out"

# A compiler that waits while the file "$work/hold" is there and notes that
# it runs: a build that can be caught in the middle.
printf '#!/bin/bash\ntouch %q\nwhile [[ -e %q ]]; do sleep 0.1; done\nexec "$@"\n' \
  "$work/compiling" "$work/hold" >"$work/held-compile"
chmod +x "$work/held-compile"
checkout "$work/t"
cmake -S "$work/t" -B "$work/t/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$work/held-compile" >"$work/t.log" 2>&1 || fail "$(tail "$work/t.log")"
# One start of checkout t, its build held in a compile, its end to $work/t.end.
held_start() { # [ENV...]
  rm -f "$work/t.pid" "$work/t.end" "$work/compiling"
  touch "$work/hold" "$work/t/src/main.cpp"
  (env "$@" bash -c 'source "$0"; ending_of "$@"' "${BASH_SOURCE[0]%/*}/ending_of.sh" \
    "$work/t.pid" "$work/t.end" "$work/t/nameswap" --version >"$work/t.out" 2>"$work/err" &)
  wait_for_file "$work/t.pid" && wait_for_file "$work/compiling" ||
    fail "the build did not begin: $(cat "$work/err")"
}
# Whether a held compile still runs.
compiling() {
  grep -qsF "$work/held-compile" /proc/[0-9]*/cmdline
}
# A stand-in that waits while "$work/hold" is there, once it has noted that
# it runs in "$work/holding": the package check (dpkg-query) or the
# configure (cmake with -S) caught in the middle.
held_tools="$work/held-tools"
mkdir "$held_tools"
printf '#!/bin/bash\ntouch %q\nwhile [[ -e %q ]]; do sleep 0.1; done\nexec %q "$@"\n' \
  "$work/holding" "$work/hold" "$(command -v dpkg-query)" >"$held_tools/dpkg-query"
mkdir "$held_tools/configure"
printf '#!/bin/bash\nif [[ " $* " == *" -S "* ]]; then\n  touch %q\n  while [[ -e %q ]]; do sleep 0.1; done\nfi\nexec %q "$@"\n' \
  "$work/holding" "$work/hold" "$(command -v cmake)" >"$held_tools/configure/cmake"
chmod +x "$held_tools/dpkg-query" "$held_tools/configure/cmake"
checkout "$work/g"
# Whether a stand-in or a compile still waits.
still_held() {
  grep -qsF -e "$work/held-compile" -e "$held_tools" /proc/[0-9]*/cmdline
}
# Each terminating signal, sent to the launcher alone at each moment of a
# start that must build (the package check, the configure, the build, each
# held), ends the start by that signal within a second, with nothing left
# running and no program started. SIGHUP is also sent with standard error
# full, as a terminal that hung up takes no more lines.
for moment in packages configure build; do
  for signal in TERM INT HUP QUIT HUP/full; do
    step="SIG$signal to the launcher alone while the $moment is held"
    rm -f "$work/t.pid" "$work/t.end" "$work/holding" "$work/compiling"
    touch "$work/hold"
    stderr="$work/err"
    [[ $signal == */full ]] && stderr=/dev/full
    signal=${signal%/full}
    case $moment in
      packages)
        checkout_dir="$work/t" path="$held_tools:$PATH" marker="$work/holding"
        touch "$work/t/src/main.cpp" ;;
      configure)
        checkout_dir="$work/g" path="$held_tools/configure:$PATH" marker="$work/holding"
        rm -rf "$work/g/build" ;;
      build)
        checkout_dir="$work/t" path=$PATH marker="$work/compiling"
        touch "$work/t/src/main.cpp" ;;
    esac
    (env PATH="$path" bash -c 'source "$0"; ending_of "$@"' "${BASH_SOURCE[0]%/*}/ending_of.sh" \
      "$work/t.pid" "$work/t.end" "$checkout_dir/nameswap" --version >"$work/t.out" 2>"$stderr" &)
    wait_for_file "$work/t.pid" && wait_for_file "$marker" ||
      fail "the $moment did not begin: $(cat "$work/err")"
    sent=$(date +%s%N)
    kill "-$signal" "$(<"$work/t.pid")"
    for ((waited = 0; waited < 20; ++waited)); do
      [[ ! -e $work/t.end ]] || break
      sleep 0.05
    done
    ended=$(date +%s%N)
    rm -f "$work/hold"
    wait_for_file "$work/t.end" || fail "the start did not end: $(cat "$work/err")"
    (((ended - sent) / 1000000 < 1000)) || fail "it ended $(((ended - sent) / 1000000)) ms after the signal"
    [[ $(<"$work/t.end") == "signal $(kill -l "$signal")" ]] ||
      fail "it ended with $(<"$work/t.end"), not by SIG$signal: $(cat "$work/err")"
    if [[ $stderr != /dev/full ]]; then
      [[ $(<"$work/err") == *"nameswap: the build was interrupted" ]] || fail "it said: $(cat "$work/err")"
    fi
    [[ ! -s $work/t.out ]] || fail "the program ran: $(cat "$work/t.out")"
    for ((waited = 0; waited < 50; ++waited)); do
      still_held || break
      sleep 0.1
    done
    ! still_held || fail "what it started goes on"
  done
done

# A script that starts the launcher with & has SIGINT ignored: the launcher
# keeps it so, and the build is not stopped by it.
step="SIGINT ignored by the caller"
held_start KEEP_IGNORED=1
kill -INT "$(<"$work/t.pid")"
sleep 0.3
rm -f "$work/hold"
wait_for_file "$work/t.end" || fail "the start did not end: $(cat "$work/err")"
[[ $(<"$work/t.end") == "status 0" ]] || fail "it ended with $(<"$work/t.end"): $(cat "$work/err")"
[[ $(<"$work/t.out") == "nameswap "* ]] || fail "the program did not run: $(cat "$work/t.out")"

step="a build folder set up by hand with another generator"
checkout "$work/e"
# A compiler that notes when each compile begins and ends (and takes a
# moment), so that compiles that overlap can be seen.
printf '#!/bin/bash\necho "begin $(date +%%s%%N)" >>%q\nsleep 0.3\n"$@"\nstatus=$?\necho "end $(date +%%s%%N)" >>%q\nexit $status\n' \
  "$work/compiles" "$work/compiles" >"$work/noted-compile"
chmod +x "$work/noted-compile"
cmake -S "$work/e" -B "$work/e/build" -G "Unix Makefiles" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$work/noted-compile" >"$work/e.log" 2>&1 &&
  cmake --build "$work/e/build" -j "${JOBS:-$(nproc)}" >>"$work/e.log" 2>&1 || fail "$(tail "$work/e.log")"
start "$work/e/nameswap" --version
expect_status 0
expect_said "nameswap: building nameswap …"
grep -qxF "CMAKE_GENERATOR:INTERNAL=Unix Makefiles" "$work/e/build/CMakeCache.txt" ||
  fail "the folder was configured anew"
# Whether two of the compiles noted overlapped.
overlapped() {
  sort -k2,2n "$work/compiles" |
    awk '$1 == "begin" { if (++running > 1) both = 1 } $1 == "end" { --running } END { exit !both }'
}
for level in "" 1; do
  if [[ -z $level ]]; then
    step="a Makefiles build folder builds in parallel"
  else
    step="CMAKE_BUILD_PARALLEL_LEVEL=1 builds one job at a time"
  fi
  if (($(nproc) < 2)); then
    echo "launcher test: skipped: $step: one processor" >&2
    continue
  fi
  rm -f "$work/compiles"
  touch "$work/e/src/console/text_screen.cpp" "$work/e/src/views/glyphs.cpp" \
    "$work/e/src/keys/key_decoder.cpp"
  if [[ -z $level ]]; then
    start env -u CMAKE_BUILD_PARALLEL_LEVEL "$work/e/nameswap" --version
  else
    start env CMAKE_BUILD_PARALLEL_LEVEL="$level" "$work/e/nameswap" --version
  fi
  expect_status 0
  if [[ -z $level ]]; then
    overlapped || fail "no two compiles overlapped: $(cat "$work/compiles")"
  else
    ! overlapped || fail "compiles overlapped: $(cat "$work/compiles")"
  fi
done

# Stand-ins for dpkg-query, id and apt-get, and a PATH with only what the
# launcher needs before it builds.
stubs="$work/stubs"
mkdir "$stubs"
for tool in bash dirname readlink find sort grep mkdir rm cat flock tail sed; do
  ln -s "$(command -v "$tool")" "$stubs/$tool"
done
printf '#!/bin/sh\neval last=\\${$#}\necho "$last" >>%q\n[ "$last" = ninja-build ] && echo "deinstall ok config-files" || echo "install ok installed"\n' \
  "$work/asked" >"$stubs/dpkg-query"
# apt-get notes whether the launcher had named the package before it ran.
cat >"$stubs/apt-get" <<EOF
#!/bin/bash
if [[ \$(<"$work/err") == *"nameswap: installing Debian packages with apt-get: ninja-build"* ]]; then
  echo "apt-get \$*: named before" >>"$work/apt-calls"
else
  echo "apt-get \$*: not named before" >>"$work/apt-calls"
fi
echo "E: no network here"
exit 100
EOF
chmod +x "$stubs/dpkg-query" "$stubs/apt-get"

step="a missing package without root and without sudo"
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"
chmod +x "$stubs/id"
checkout "$work/f"
PATH=$stubs start "$work/f/nameswap" --version
expect_status 69
expect_said "nameswap: missing Debian packages: ninja-build; install them as root with: apt-get install ninja-build"
[[ ! -e $work/f/build/nameswap ]] || fail "it built without the package"
# What the build needs, and what cpack needs after it.
for package in g++ cmake ninja-build file dpkg-dev; do
  grep -qxF "$package" "$work/asked" || fail "$package was not asked for: $(cat "$work/asked")"
done

step="a missing package as root"
printf '#!/bin/sh\necho 0\n' >"$stubs/id"
PATH=$stubs start "$work/f/nameswap" --version
expect_status 69
[[ $(cat "$work/apt-calls") == *"named before"* && $(cat "$work/apt-calls") != *"not named"* ]] ||
  fail "apt-get: $(cat "$work/apt-calls")"
[[ $err == *"nameswap: installing the Debian packages failed; the end of its log"*"E: no network here"* ]] ||
  fail "the failure was not reported with apt-get's words"
