#!/usr/bin/env bash
# CPU share of one core (the program over all its threads, and the X server beside it), the
# wake-ups a second (voluntary context switches over all its threads) and the program's own
# peak resident memory, for a program in a window on an X server of its own (Xvfb).
# usage: bench/window_cpu.sh BUILD_DIR SECONDS PROGRAM [ARGS...]
set -eu
source "$(dirname "$0")/../tests/e2e/lib.sh"
bin=$1 seconds=$2 program=$3; shift 3
own_x
"$bin/$program" "$@" >/dev/null &
pid=$!
if ! find_window "$program" >/dev/null; then
  kill -TERM "$pid" 2>/dev/null
  echo "window_cpu.sh: no $program window appeared; no figure" >&2
  exit 1
fi
sleep 1  # past the start-up
{ read -r share wakes _; read -r server_share _; } < <(cpu_over "$seconds" "$pid" "$x_pid")
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
kill -TERM "$pid"; wait "$pid" >/dev/null || true
awk -v name="$program $*" -v share="$share" -v server="$server_share" -v wakes="$wakes" -v hwm="$hwm" \
  'BEGIN { printf "%-36s CPU %5.2f %% (X server %5.2f %%), %5.1f wake-ups/s, peak RSS %5.1f MB\n",
           name, share, server, wakes, hwm / 1024 }'
