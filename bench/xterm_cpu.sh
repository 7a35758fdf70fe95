#!/usr/bin/env bash
# A program in a real 200 x 60 xterm on an X server of its own: CPU share of one core of the
# program, of xterm and of the X server, and bytes written a second, one line per command
# line; the command lines take turns, ROUNDS times, so that they share the machine's load.
# usage: bench/xterm_cpu.sh BUILD_DIR SECONDS ROUNDS PROGRAM "ARGS"...
set -eu
source "$(dirname "$0")/../tests/e2e/lib.sh"
bin=$(cd "$1" && pwd) seconds=$2 rounds=$3 program=$4; shift 4
own_x

for round in $(seq "$rounds"); do
  for args in "$@"; do
    # shellcheck disable=SC2086
    LANG=C.UTF-8 COLORTERM=truecolor xterm -u8 -fn fixed -geometry 200x60+0+0 \
      -e env -u DISPLAY "$bin/$program" $args &
    xterm_pid=$!
    end_at_exit "$xterm_pid"
    sleep 1.5  # past the start-up
    pid=$(pgrep -P "$xterm_pid" | head -n 1)
    { read -r a _ kb; read -r b _; read -r c _; } < <(cpu_over "$seconds" "$pid" "$xterm_pid" "$x_pid")
    kill "$xterm_pid"
    wait "$xterm_pid" 2>/dev/null || true
    awk -v a="$a" -v b="$b" -v c="$c" -v kb="$kb" -v name="$program $args" -v r="$round" \
      'BEGIN { printf "round %d %-28s program %5.2f %%, xterm %5.1f %%, X server %5.1f %% of a core, %7.1f KB a second\n",
               r, name, a, b, c, kb }'
  done
done
