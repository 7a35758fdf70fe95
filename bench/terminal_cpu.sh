#!/usr/bin/env bash
# CPU share of one core and bytes written a second by a program in a 200 x 60 tmux pane.
# usage: bench/terminal_cpu.sh BUILD_DIR SECONDS PROGRAM [ARGS...]
set -eu
source "$(dirname "$0")/../tests/e2e/lib.sh"
bin=$(cd "$1" && pwd) seconds=$2 program=$3; shift 3
new_session 200 60 "env LANG=C.UTF-8 COLORTERM=truecolor $bin/$program $*"
pid=$(tm display -p -t pane '#{pane_pid}')
sleep 1  # past the start-up
read -r share _ kb < <(cpu_over "$seconds" "$pid")
awk -v name="$program $*" -v share="$share" -v kb="$kb" \
  'BEGIN { printf "%-40s CPU %5.2f %% of one core, %7.1f KB written a second\n", name, share, kb }'
