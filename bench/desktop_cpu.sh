#!/usr/bin/env bash
# CPU share of one core and wake-ups a second (voluntary context switches over all threads),
# side by side on one X server of its own with a window manager: plasma (also full screen),
# trails at its default speed, both minimised, and three simple 2D screensaver hacks.
# usage: bench/desktop_cpu.sh BUILD_DIR SECONDS
set -u
source "$(dirname "$0")/../tests/e2e/lib.sh"
bin=$1 seconds=$2
hacks=/usr/libexec/xscreensaver
# die MESSAGE: a figure that would not measure what it says is no figure at all.
die() { echo "desktop_cpu.sh: $*; no figures" >&2; exit 1; }

own_x
start_wm || die "the window manager (openbox) did not start"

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
  local share wakes
  read -r share wakes _ < <(cpu_over "$seconds" "$pid")
  kill -TERM "$pid"; wait "$pid" 2>/dev/null
  awk -v name="$name" -v share="$share" -v wakes="$wakes" \
    'BEGIN { printf "  %-28s %6.2f %% of one core, %5.1f wake-ups/s\n", name, share, wakes }'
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
