# Shared by the end-to-end scripts: checks that count, and a clean temporary folder.
set -u
failures=0
passes=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pass() { passes=$((passes + 1)); }
fail() { failures=$((failures + 1)); echo "FAIL: $*" >&2; }
# check NAME COMMAND...: passes when the command succeeds.
check() {
  local name=$1; shift
  if "$@"; then pass; else fail "$name"; fi
}
# expect_eq NAME ACTUAL EXPECTED
expect_eq() {
  if [ "$2" == "$3" ]; then pass; else fail "$1: got '$2', expected '$3'"; fi
}
# expect_match NAME TEXT REGEX
expect_match() {
  if [[ "$2" =~ $3 ]]; then pass; else fail "$1: '$2' does not match '$3'"; fi
}
finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}
# wait_exit PID SECONDS: the exit code of a background job, or 124 if it outlives the guard.
wait_exit() {
  local pid=$1 limit=$2 waited=0
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge $((limit * 20)) ]; then kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; return 124; fi
    sleep 0.05; waited=$((waited + 1))
  done
  wait "$pid"
}
# wait_for TEST SECONDS: polls until the test command succeeds.
wait_for() {
  local tries=$(($2 * 20))
  until eval "$1"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}
# start_window PROGRAM ARGS...: runs the program (from $bin) in the background, waits for
# its window and sets pid and wid.
start_window() {
  local program=$1; shift
  "$bin/$program" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  wid=$(timeout 10 xdotool search --sync --onlyvisible --name "^$program\$" | head -n 1)
  [ -n "$wid" ]
}
# stop_cleanly NAME PID SECONDS: SIGTERM ends the program within SECONDS with exit 0, its
# closing line in $work/out and nothing in $work/err.
stop_cleanly() {
  kill -TERM "$2"
  wait_exit "$2" "$3"
  expect_eq "$1: SIGTERM exit code" $? 0
  expect_match "$1: the closing line" "$(cat "$work/out")" '^(Plasma|Trails)'
  expect_eq "$1: nothing on stderr" "$(cat "$work/err")" ""
}
