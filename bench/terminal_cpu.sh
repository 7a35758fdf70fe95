#!/usr/bin/env bash
# CPU share of one core and bytes written a second by a program in a 200 x 60 tmux pane.
# usage: bench/terminal_cpu.sh BUILD_DIR SECONDS PROGRAM [ARGS...]
set -eu
bin=$(cd "$1" && pwd) seconds=$2 program=$3; shift 3
server="term-bench-$$"
tm() { tmux -L "$server" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null' EXIT
ticks=$(getconf CLK_TCK)
tm new-session -d -x 200 -y 60 -s bench "env LANG=C.UTF-8 COLORTERM=truecolor $bin/$program $*"
pid=$(tm display -p -t bench '#{pane_pid}')
sleep 1  # past the start-up
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
written() { awk '/^wchar/ {print $2}' "/proc/$pid/io"; }
cpu_before=$(cpu) bytes_before=$(written)
sleep "$seconds"
cpu_after=$(cpu) bytes_after=$(written)
awk -v used=$((cpu_after - cpu_before)) -v hz="$ticks" -v s="$seconds" -v bytes=$((bytes_after - bytes_before)) \
  -v name="$program $*" \
  'BEGIN { printf "%-40s CPU %5.2f %% of one core, %7.1f KB written a second\n", name, 100 * used / hz / s, bytes / s / 1024 }'
