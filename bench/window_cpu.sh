#!/usr/bin/env bash
# CPU share of one core (the program over all its threads, and the X server beside it), the
# wake-ups a second (voluntary context switches over all its threads) and the program's own
# peak resident memory, for a program in a window under Xvfb.
# usage: xvfb-run -a -s '-screen 0 1920x1080x24' bench/window_cpu.sh BUILD_DIR SECONDS PROGRAM [ARGS...]
set -eu
bin=$1 seconds=$2 program=$3; shift 3
ticks=$(getconf CLK_TCK)
server=$(tr -d ' ' <"/tmp/.X${DISPLAY#:}-lock" 2>/dev/null || echo)
"$bin/$program" "$@" >/dev/null &
pid=$!
if ! timeout 10 xdotool search --sync --onlyvisible --name "^$program\$" >/dev/null; then
  kill -TERM "$pid" 2>/dev/null
  echo "window_cpu.sh: no $program window appeared; no figure" >&2
  exit 1
fi
sleep 1  # past the start-up
cpu() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
wakes() { cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}'; }
before=$(cpu "$pid") serverBefore=$(cpu "${server:-self}") wakesBefore=$(wakes)
sleep "$seconds"
after=$(cpu "$pid") serverAfter=$(cpu "${server:-self}") wakesAfter=$(wakes)
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
kill -TERM "$pid"; wait "$pid" >/dev/null || true
awk -v used=$((after - before)) -v served=$((serverAfter - serverBefore)) -v woke=$((wakesAfter - wakesBefore)) \
  -v hz="$ticks" -v s="$seconds" -v hwm="$hwm" -v name="$program $*" \
  'BEGIN { printf "%-36s CPU %5.2f %% (X server %5.2f %%), %5.1f wake-ups/s, peak RSS %5.1f MB\n",
           name, 100 * used / hz / s, 100 * served / hz / s, woke / s, hwm / 1024 }'
