#!/usr/bin/env bash
# The window figures of two builds side by side, repeats interleaved, each run on an X server
# of its own: bench/before_after.sh BEFORE_BUILD AFTER_BUILD SECONDS REPEATS PROGRAM [ARGS...]
set -eu
before=$1 after=$2 seconds=$3 repeats=$4; shift 4
here=$(dirname "$0")
for ((i = 1; i <= repeats; ++i)); do
  for build in "$before" "$after"; do
    printf '%-8s ' "$([ "$build" = "$before" ] && echo before || echo after)"
    "$here/window_cpu.sh" "$build" "$seconds" "$@"
  done
done
