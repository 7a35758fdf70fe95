#!/usr/bin/env bash
# Runs every benchmark: make bench
set -eu
build=${1:-build}
here=$(dirname "$0")
echo "Every benchmark, one after the other: this takes several minutes."

"$build/bench/plasma_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
"$build/bench/trails_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
"$build/bench/refresh_loop_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo
echo "Headless plasma, 1000 frames, whole process:"
/usr/bin/time -f "  %e s elapsed, %M KB max resident" "$build/plasma" --display=none --steps=1000 >/dev/null
echo "Trails at --speed=max, 2000000 iterations, headless and in a window (presenting and polling on top):"
/usr/bin/time -f "  headless: %e s elapsed, %M KB max resident" \
  "$build/trails" --display=none --seed=2026 --speed=max --steps=2000000 >/dev/null
/usr/bin/time -f "  headless, --exact-path=extended: %e s elapsed, %M KB max resident" \
  "$build/trails" --display=none --seed=2026 --speed=max --steps=2000000 --exact-path=extended >/dev/null
echo "Trails at --speed=max in a window against headless, start-up excluded:"
"$here/speed_max.sh" "$build" 10000000 3
echo "Recording headless, against the real time recorded (7.31 s for plasma, 4.00 s for trails):"
/usr/bin/time -f "  plasma 128 frames: %e s" "$build/plasma" --display=none --steps=128 --record=/tmp/bench-plasma.gif >/dev/null
/usr/bin/time -f "  trails 10001 iterations at 2500/s: %e s" \
  "$build/trails" --display=none --seed=99 --steps=10001 --speed=2500 --record=/tmp/bench-trails.gif >/dev/null
echo "Recording sizes, against gifsicle -O3 of the same file:"
for run in "plasma 128 frames|plasma --steps=128" "trails 10001 iterations|trails --seed=1 --steps=10001 --speed=2500"; do
  read -r -a command <<<"${run#*|}"
  "$build/${command[0]}" --display=none "${command[@]:1}" --record=/tmp/bench-size.gif >/dev/null
  gifsicle -O3 /tmp/bench-size.gif -o /tmp/bench-size-O3.gif
  ours=$(stat -c %s /tmp/bench-size.gif) optimised=$(stat -c %s /tmp/bench-size-O3.gif)
  echo "  ${run%%|*}: $ours bytes, gifsicle -O3 $optimised ($(awk "BEGIN {printf \"%.3f\", $ours / $optimised}")x)"
done
rm -f /tmp/bench-plasma.gif /tmp/bench-trails.gif /tmp/bench-size.gif /tmp/bench-size-O3.gif
"$build/bench/recording_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo
echo "The window's drawing of a plasma frame, at 960 x 720 and 1440 x 1080:"
"$build/bench/scaler_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo
echo "Start-up beside xflame, on one Xvfb with a window manager:"
"$here/startup.sh" "$build" 11
echo
echo "In a window on Xvfb, 20 s each (peak RSS is the program's own, not a child's):"
"$here/window_cpu.sh" "$build" 20 plasma
"$here/window_cpu.sh" "$build" 20 trails
"$here/window_cpu.sh" "$build" 20 plasma --record=/tmp/bench-live.gif
"$here/window_cpu.sh" "$build" 20 trails --record=/tmp/bench-live.gif
rm -f /tmp/bench-live.gif
echo
echo "Side by side on one Xvfb with a window manager, 20 s each:"
"$here/desktop_cpu.sh" "$build" 20
echo
"$build/bench/terminal_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "In a 200 x 60 tmux pane, 10 s each:"
"$here/terminal_cpu.sh" "$build" 10 plasma
"$here/terminal_cpu.sh" "$build" 10 plasma --colors=256
"$here/terminal_cpu.sh" "$build" 10 trails --seed=2026
echo "In a 200 x 60 xterm, 10 s each, the colour modes taking turns three times:"
"$here/xterm_cpu.sh" "$build" 10 3 plasma --colors=palette --colors=24bit --colors=256
"$here/xterm_cpu.sh" "$build" 10 3 trails "--seed=2026 --colors=palette" "--seed=2026 --colors=256"
echo
echo "The page in headless Chromium, 10 s each:"
"$here/browser.sh" "$build" 10
echo
"$here/soft_extended.sh" "$build"
# The Windows build's figures under Wine, where make windows has built it.
if [ -x "$build-windows/plasma.exe" ] && command -v wine >/dev/null; then
  echo
  echo "The Windows build under Wine (Wine's figures, not Windows'):"
  "$here/windows_wine.sh" "$build-windows" 10
fi
