#!/usr/bin/env bash
# Runs ctest in each build folder and ends with one line summing up every run.
# usage: scripts/run_tests.sh JOBS BUILD_DIR[:LABEL]...
set -uo pipefail
jobs=$1; shift
passed=0 failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for run in "$@"; do
  dir=${run%%:*} label=
  [ "$dir" = "$run" ] || label=${run#*:}
  (cd "$dir" && ctest --output-on-failure -j "$jobs" ${label:+-L "$label"}) 2>&1 | tee "$log"
  # ctest's own tally: "100% tests passed, 0 tests failed out of 173"
  tally=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$tally" ]; then
    echo "no tests ran in $dir${label:+ (label $label)}"
    failed=$((failed + 1))
    continue
  fi
  read -r run_failed total < <(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$tally")
  passed=$((passed + total - run_failed)) failed=$((failed + run_failed))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
