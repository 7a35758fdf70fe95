#!/usr/bin/env bash
# Runs every benchmark: make bench
set -eu
build=${1:-build}
here=$(dirname "$0")
"$build/bench/plasma_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo
echo "Headless plasma, 1000 frames, whole process:"
/usr/bin/time -f "  %e s elapsed, %M KB max resident" "$build/plasma" --display=none --steps=1000 >/dev/null
echo
echo "In a window under Xvfb:"
xvfb-run -a -s '-screen 0 1920x1080x24 -nolisten tcp' "$here/window_cpu.sh" "$build" 20 plasma
