#!/usr/bin/env bash
# A program in a real 200 x 60 xterm on an X server of its own: CPU share of one core of the
# program, of xterm and of the X server, and bytes written a second, one line per command
# line; the command lines take turns, ROUNDS times, so that they share the machine's load.
# usage: bench/xterm_cpu.sh BUILD_DIR SECONDS ROUNDS PROGRAM "ARGS"...
set -eu
bin=$(cd "$1" && pwd) seconds=$2 rounds=$3 program=$4; shift 4
work=$(mktemp -d)
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null &
server=$!
xterm_pid=
trap '[ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null; kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
written() { awk '/^wchar/ {print $2}' "/proc/$1/io"; }

for round in $(seq "$rounds"); do
  for args in "$@"; do
    # shellcheck disable=SC2086
    LANG=C.UTF-8 COLORTERM=truecolor xterm -u8 -fn fixed -geometry 200x60+0+0 \
      -e env -u DISPLAY "$bin/$program" $args &
    xterm_pid=$!
    sleep 1.5  # past the start-up
    pid=$(pgrep -P "$xterm_pid" | head -n 1)
    a=$(cpu "$pid") b=$(cpu "$xterm_pid") c=$(cpu "$server") w=$(written "$pid")
    sleep "$seconds"
    a=$(($(cpu "$pid") - a)) b=$(($(cpu "$xterm_pid") - b)) c=$(($(cpu "$server") - c)) w=$(($(written "$pid") - w))
    kill "$xterm_pid"
    wait "$xterm_pid" 2>/dev/null || true
    xterm_pid=
    awk -v a=$a -v b=$b -v c=$c -v w=$w -v hz="$ticks" -v s="$seconds" -v name="$program $args" -v r="$round" \
      'BEGIN { printf "round %d %-28s program %5.2f %%, xterm %5.1f %%, X server %5.1f %% of a core, %7.1f KB a second\n",
               r, name, 100 * a / hz / s, 100 * b / hz / s, 100 * c / hz / s, w / s / 1024 }'
  done
done
