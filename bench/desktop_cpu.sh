#!/usr/bin/env bash
# CPU share of one core and wake-ups a second (voluntary context switches over all threads),
# side by side under one X server with a window manager: plasma (also full screen), trails
# at its default speed, both minimised, and three simple 2D screensaver hacks.
# usage: xvfb-run -a -s '-screen 0 1920x1080x24' bench/desktop_cpu.sh BUILD_DIR SECONDS
set -u
bin=$1 seconds=$2
hacks=/usr/libexec/xscreensaver
ticks=$(getconf CLK_TCK)
# die MESSAGE: a figure that would not measure what it says is no figure at all.
die() { echo "desktop_cpu.sh: $*; no figures" >&2; exit 1; }

openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null' EXIT
sleep 0.5
kill -0 "$wm" 2>/dev/null || die "the window manager (openbox) did not start"

# measure NAME MINIMISE COMMAND...: runs the command for 1 + SECONDS s and prints its CPU share.
measure() {
  local name=$1 minimise=$2; shift 2
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 1  # past the start-up
  if [ "$minimise" = yes ]; then
    local wid
    wid=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$wid" ] || { kill -TERM "$pid"; die "$name: no window to minimise"; }
    xdotool windowminimize "$wid"
    sleep 0.5
    xprop -id "$wid" WM_STATE 2>/dev/null | grep -q "window state: Iconic" ||
      { kill -TERM "$pid"; die "$name: the window did not minimise"; }
  fi
  local before after wakesBefore wakesAfter
  wakes() { cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}'; }
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat") wakesBefore=$(wakes)
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat") wakesAfter=$(wakes)
  kill -TERM "$pid"; wait "$pid" 2>/dev/null
  awk -v used=$((after - before)) -v woke=$((wakesAfter - wakesBefore)) -v hz="$ticks" -v s="$seconds" \
    -v name="$name" 'BEGIN { printf "  %-28s %6.2f %% of one core, %5.1f wake-ups/s\n", name, 100 * used / hz / s, woke / s }'
}

measure "plasma" no "$bin/plasma"
measure "plasma, full screen" no "$bin/plasma" --fullscreen
measure "trails" no "$bin/trails"
measure "plasma, minimised" yes "$bin/plasma"
measure "trails, minimised" yes "$bin/trails"
for hack in xflame metaballs munch; do
  if [ -x "$hacks/$hack" ]; then
    measure "$hack" no "$hacks/$hack"
  else
    echo "  $hack: not installed (xscreensaver-data, xscreensaver-data-extra)"
  fi
done
