#!/usr/bin/env bash
# The Windows build under Wine (make windows): headless run times and peak memory, and the CPU
# share, wake-ups and memory of plasma.exe and trails.exe in a window on an X server of their
# own, with Wine's server beside them. These are Wine's figures on this machine, not Windows':
# every window message and GDI call goes through Wine's server and its X11 driver.
# usage: bench/windows_wine.sh WINDOWS_BUILD [SECONDS]
set -eu
source "$(dirname "$0")/../tests/e2e/lib.sh"
win=$(cd "$1" && pwd) seconds=${2:-10}
export WINEPREFIX=$win/wine-bench
wine_script=$(cd "$(dirname "$0")/../tests/e2e" && pwd)/windows_wine.sh
wine_run() { "$wine_script" "$@"; }
wine_run "$win/plasma.exe" --version >/dev/null

echo "Headless under Wine (elapsed, peak resident memory of the program's process):"
/usr/bin/time -f "  plasma 1000 frames: %e s, %M KB" "$wine_script" "$win/plasma.exe" --display=none --steps=1000 >/dev/null
/usr/bin/time -f "  trails 2000000 iterations, --speed=max: %e s, %M KB" \
  "$wine_script" "$win/trails.exe" --display=none --seed=2026 --speed=max --steps=2000000 >/dev/null
/usr/bin/time -f "  the same, --exact-path=extended: %e s, %M KB" \
  "$wine_script" "$win/trails.exe" --display=none --seed=2026 --speed=max --steps=2000000 --exact-path=extended >/dev/null

# The prefix's server ends before windows open: its desktop process starts with the first
# program it serves with windows, on that program's X display.
wineserver -w
own_x
# This prefix's server: the one started with its WINEPREFIX.
wineserver_pid() {
  local pid
  for pid in $(pgrep -u "$(id -u)" -x wineserver64) $(pgrep -u "$(id -u)" -x wineserver); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return; }
  done
  echo 0  # none: cpu_over gives zeros for it
}
"$wine_script" "$win/plasma.exe" --steps=1 >/dev/null 2>&1 || true  # the desktop's start-up, before the figures
echo "In a window under Wine, over $seconds s (CPU share of one core; Wine's server and the X server beside it):"
for run in "plasma.exe" "trails.exe" "plasma.exe --filter=nearest" "plasma.exe --scale=2"; do
  read -r -a command <<<"$run"
  # The script execs Wine, which becomes the program: $! is the program's process.
  "$wine_script" "$win/${command[0]}" "${command[@]:1}" >/dev/null 2>&1 &
  pid=$!
  name=${command[0]%.exe}
  if ! wait_for 'xdotool search --name "^$name$" >/dev/null 2>&1' 20; then
    echo "  $run: no window appeared; no figure"
    kill -TERM "$pid" 2>/dev/null || true
    continue
  fi
  sleep 1  # past the start-up
  { read -r share wakes _; read -r server_share _; read -r x_share _; } < <(cpu_over "$seconds" "$pid" "$(wineserver_pid)" "$x_pid")
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  xdotool windowfocus --sync "$(xdotool search --name "^$name$" | head -n 1)" key space 2>/dev/null || true
  wait_exit "$pid" 10 >/dev/null 2>&1 || true
  awk -v name="$run" -v share="$share" -v server="$server_share" -v x="$x_share" -v wakes="$wakes" -v hwm="$hwm" \
    'BEGIN { printf "  %-28s CPU %5.2f %% (wineserver %5.2f %%, X server %5.2f %%), %6.1f wake-ups/s, peak RSS %5.1f MB\n",
             name, share, server, x, wakes, hwm / 1024 }'
done
