#!/usr/bin/env bash
# CPU share of one core and resident memory of a program in a window under Xvfb.
# usage: xvfb-run -a -s '-screen 0 1920x1080x24' bench/window_cpu.sh BUILD_DIR SECONDS PROGRAM [ARGS...]
set -eu
bin=$1 seconds=$2 program=$3; shift 3
ticks=$(getconf CLK_TCK)
"$bin/$program" "$@" >/dev/null &
pid=$!
if ! timeout 10 xdotool search --sync --onlyvisible --name "^$program\$" >/dev/null; then
  kill -TERM "$pid" 2>/dev/null
  echo "window_cpu.sh: no $program window appeared; no figure" >&2
  exit 1
fi
sleep 1  # past the start-up
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu)
sleep "$seconds"
after=$(cpu)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
kill -TERM "$pid"; wait "$pid" >/dev/null || true
awk -v used=$((after - before)) -v hz="$ticks" -v s="$seconds" -v rss="$rss" -v name="$program $*" \
  'BEGIN { printf "%-40s CPU %5.2f %% of one core, RSS %5.1f MB\n", name, 100 * used / hz / s, rss / 1024 }'
