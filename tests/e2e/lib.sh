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
