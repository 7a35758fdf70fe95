#!/usr/bin/env bash
# Runs every benchmark: make bench
set -eu
build=${1:-build}
here=$(dirname "$0")
xvfb() { xvfb-run -a -s '-screen 0 1920x1080x24 -nolisten tcp' "$@"; }

"$build/bench/plasma_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
"$build/bench/trails_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo
echo "Headless plasma, 1000 frames, whole process:"
/usr/bin/time -f "  %e s elapsed, %M KB max resident" "$build/plasma" --display=none --steps=1000 >/dev/null
echo "Trails at --speed=max, 2000000 iterations, headless and in a window (presenting and polling on top):"
/usr/bin/time -f "  headless: %e s elapsed, %M KB max resident" \
  "$build/trails" --display=none --seed=2026 --speed=max --steps=2000000 >/dev/null
xvfb /usr/bin/time -f "  window:   %e s elapsed, %M KB max resident" \
  "$build/trails" --seed=2026 --speed=max --steps=2000000 >/dev/null
echo
echo "In a window under Xvfb, 20 s each:"
xvfb "$here/window_cpu.sh" "$build" 20 plasma
xvfb "$here/window_cpu.sh" "$build" 20 trails
echo
"$build/bench/terminal_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "In a 200 x 60 tmux pane, 10 s each:"
"$here/terminal_cpu.sh" "$build" 10 plasma
"$here/terminal_cpu.sh" "$build" 10 plasma --colors=256
"$here/terminal_cpu.sh" "$build" 10 trails --seed=2026
