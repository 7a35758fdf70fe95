#!/usr/bin/env bash
# Fast against extended path over long runs, in parallel ranges: make check-slow
# usage: whole_run.sh BUILD_DIR ITERATIONS RANGE SEED...
# Each range is compared by its own process, which reaches its start on the fast path alone;
# together the ranges cover every iteration of each seed's run.
set -euo pipefail
build=$1 iterations=$2 range=$3
shift 3
jobs=()
for seed in "$@"; do
  for ((first = 0; first < iterations; first += range)); do jobs+=("$seed $first $range"); done
done
printf '%s\n' "${jobs[@]}" | xargs -P "${JOBS:-$(nproc)}" -L 1 "$build/tests/trails_whole_run" | sort -n -k2 -k4
