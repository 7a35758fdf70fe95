# shellcheck shell=bash
# Sourced by every end-to-end and benchmark script: checks that count, a temporary folder and
# one cleanup at exit, the programs' closing lines, displays of the script's own (an X server,
# a window manager, a tmux pane), reading a window back, and CPU figures from /proc.
set -u
e2e=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)

# The line each program prints on standard output as it ends, unless an error ended it.
declare -A closing=(
  [plasma]="Plasma: a still sine field set in motion by palette rotation."
  [trails]="Trails: glowing brush trails on paths of sines and cosines."
)

# --- Checks ---
failures=0
passes=0
pass() { passes=$((passes + 1)); }
fail() { failures=$((failures + 1)); echo "FAIL: $*" >&2; }
# check NAME COMMAND...: passes when the command succeeds.
check() {
  local name=$1; shift
  if "$@"; then pass; else fail "$name"; fi
}
# expect_eq NAME ACTUAL EXPECTED
expect_eq() {
  if [ "$2" == "$3" ]; then pass; else fail "$1: got '$2', expected '$3'"; fi
}
# expect_match NAME TEXT REGEX
expect_match() {
  if [[ "$2" =~ $3 ]]; then pass; else fail "$1: '$2' does not match '$3'"; fi
}
# more_than NUMBER LIMIT: true when NUMBER (which may be in exponent form) exceeds LIMIT.
more_than() { awk -v n="$1" -v limit="$2" 'BEGIN { exit !(n + 0 > limit + 0) }'; }
# at_most NUMBER LIMIT: true when NUMBER does not exceed LIMIT.
at_most() { ! more_than "$1" "$2"; }
finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}

# --- Processes and the cleanup at exit ---
exit_commands=()
exit_pids=()
# at_exit COMMAND: runs the command when the script exits, before the processes are ended.
at_exit() { exit_commands+=("$1"); }
# end_at_exit PID...: the processes get SIGTERM when the script exits, and 5 s to end.
end_at_exit() { exit_pids+=("$@"); }
cleanup() {
  local command pid
  for command in "${exit_commands[@]}"; do eval "$command" >/dev/null 2>&1 || true; done
  for pid in "${exit_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${exit_pids[@]}"; do wait_exit "$pid" 5 >/dev/null 2>&1 || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# wait_exit PID SECONDS: the exit code of a background job, or 124 if it outlives the guard.
wait_exit() {
  local pid=$1 limit=$2 waited=0
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge $((limit * 20)) ]; then kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; return 124; fi
    sleep 0.05; waited=$((waited + 1))
  done
  wait "$pid"
}
# wait_for TEST SECONDS: polls until the test command succeeds.
wait_for() {
  local tries=$(($2 * 20))
  until eval "$1"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}

# --- X displays ---
# start_x [WxH] [AUTH_FILE]: starts an X server (Xvfb, 24-bit, 1920x1080 unless given) that
# picks a free display number itself, so that servers started at once never collide, and
# waits until it takes connections; sets x_display (":N") and x_pid.
start_x() {
  local number
  number=$(mktemp)
  Xvfb -displayfd 3 -auth "${2:-/dev/null}" -nolisten tcp -screen 0 "${1:-1920x1080}x24" 3>"$number" 2>/dev/null &
  x_pid=$!
  for _ in $(seq 200); do [ -s "$number" ] && break; sleep 0.05; done
  x_display=:$(head -n 1 "$number")
  rm -f "$number"
  [ "$x_display" != : ]
}
# own_x [WxH]: the script's windows go to an X server of its own from here on (DISPLAY is
# set), which ends with the script.
own_x() {
  start_x "${1:-1920x1080}" || { echo "the X server (Xvfb) did not start" >&2; exit 1; }
  end_at_exit "$x_pid"
  export DISPLAY=$x_display
}
# start_wm: a window manager (openbox) on $DISPLAY, ended at exit; true once it frames new
# windows, false if it does not within about 5 s. Sets wm_pid.
start_wm() {
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  end_at_exit "$wm_pid"
  wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' 5 && wm_frames_windows
}
# wm_frames_windows: true once the window manager frames a window mapped now. Openbox names
# itself on the root before it handles map requests, and a window mapped in between stays
# unmapped for good; so a probe window is mapped, and mapped anew, until one is framed.
wm_frames_windows() {
  local probe id tries
  for tries in 1 2 3 4 5; do
    xev -geometry 8x8 -name "wm-probe-$$" >/dev/null 2>&1 &
    probe=$!
    id=$(find_window "wm-probe-$$" 1)
    kill "$probe" 2>/dev/null
    wait "$probe" 2>/dev/null
    [ -n "$id" ] && return 0
  done
  return 1
}
# find_window NAME [SECONDS]: prints the id of a visible window named exactly NAME, waiting for
# one up to SECONDS (10); false when none shows.
find_window() {
  local id
  id=$(timeout "${2:-10}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
  [ -n "$id" ] && echo "$id"
}
# start_window PROGRAM ARGS...: runs the program (from $bin) in the background, its output in
# $work/out and $work/err, waits for its window and sets pid and wid.
start_window() {
  local program=$1; shift
  "$bin/$program" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  wid=$(find_window "$program")
}
# stop_cleanly NAME PID SECONDS: SIGTERM ends the program within SECONDS with exit 0, a closing
# line alone in $work/out and nothing in $work/err.
stop_cleanly() {
  kill -TERM "$2"
  wait_exit "$2" "$3"
  expect_eq "$1: SIGTERM exit code" $? 0
  expect_match "$1: the closing line" "$(cat "$work/out")" "^(${closing[plasma]}|${closing[trails]})\$"
  expect_eq "$1: nothing on stderr" "$(cat "$work/err")" ""
}

# --- Reading a window back ---
# grab WINDOW FILE [GEOMETRY]: what the window (an id, or root) shows, or that part of it, as
# a picture file.
grab() { import -window "$1" ${3:+-crop "$3" +repage} "$2"; }
# pixels_differ A B: how many pixels differ between two pictures of one size.
pixels_differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# changes_within WINDOW SECONDS: how many of the window's pixels change within that time; the
# two pictures are left in $work/first.png and $work/second.png.
changes_within() {
  grab "$1" "$work/first.png" && sleep "$2" && grab "$1" "$work/second.png" &&
    pixels_differ "$work/first.png" "$work/second.png"
}
# brightest FILE [GEOMETRY]: the largest channel value (0-255) in the picture, or in that part.
brightest() { convert "$1" ${2:+-crop "$2"} -format "%[fx:int(255*maxima)]" info:; }

# --- A terminal: a private tmux server, killed at exit ---
tmux_server="vga-effects-$$"
tm() { tmux -L "$tmux_server" -f /dev/null "$@"; }
# new_session COLUMNS ROWS COMMAND: a fresh session "pane" of that size running the command. A
# server just killed may still be exiting on a busy machine: then the session is refused
# ("server exited unexpectedly"), and is asked for again.
new_session() {
  [ -n "${tmux_started:-}" ] || { tmux_started=1; at_exit 'tm kill-server'; }
  local tries=0
  until tm new-session -d -x "$1" -y "$2" -s pane "$3" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 20 ] || { echo "tmux: no new session" >&2; return 1; }
    sleep 0.1
  done
}
# The programs in a pane find no graphical display and a 24-bit colour terminal.
pane_environment="env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LANG=C.UTF-8 COLORTERM=truecolor TERM=tmux-256color"
# run_in_pane COMMAND: a fresh 100 x 40 pane runs the command under pane_run.sh, which leaves
# in $work the terminal modes before and after, the pid, the exit code (rc) and any input
# left for the shell.
run_in_pane() {
  tm kill-server 2>/dev/null
  rm -f "$work"/{pid,rc,rc.part,before,after,left}
  new_session 100 40 "$pane_environment $e2e/pane_run.sh $work '$1'"
}
# pane_exit_code SECONDS: the exit code of the pane's command, waiting up to SECONDS for it to
# end; "none", and false, if it has not.
pane_exit_code() { if wait_for "[ -f '$work/rc' ]" "$1"; then cat "$work/rc"; else echo none; false; fi; }
# pane_state: "ALTERNATE_SCREEN CURSOR_SHOWN", each 0 or 1.
pane_state() { tm display -p -t pane '#{alternate_on} #{cursor_flag}'; }
# pane_cells: the lit cells, "COUNT LEFT RIGHT TOP BOTTOM" (pane_cells.pl).
# The terminal output logged in FILE with each frame one start ... end of synchronized update:
# the end, status request and new start that the flow control puts between a frame's slices
# taken out.
whole_frames() { perl -0777 -pe 's/\e\[\?2026l\e\[5n\e\[\?2026h//g' "$1"; }
# The frames begun in FILE.
frames_begun() { whole_frames "$1" | grep -aoF $'\e[?2026h' | wc -l; }
pane_cells() { tm capture-pane -p -e -N -t pane | "$e2e/pane_cells.pl"; }
# What a program in palette mode sends as it ends in tmux, which reports none of the entries:
# every one reset.
palette_reset=$(for first in $(seq 0 7 255); do printf '\e]104;%s\e\\' "$(seq -s ';' "$first" $((first + 6 < 255 ? first + 6 : 255)))"; done)
# pane_lit CELLS: at least CELLS cells of the pane are lit.
pane_lit() { local count; read -r count _ < <(pane_cells); [ "$count" -ge "$1" ]; }
# same_modes: the terminal modes after are those before, apart from the size a resize changes.
same_modes() { cmp -s <(sed 's/rows [0-9]*; columns [0-9]*;//' "$work/before") <(sed 's/rows [0-9]*; columns [0-9]*;//' "$work/after"); }

# --- Figures ---
# median: the median of the numbers on standard input, one a line (the lower of the middle two).
median() { grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# --- CPU figures from /proc ---
clock_ticks=$(getconf CLK_TCK)
# proc_counters PID: "CPU_TICKS WAKEUPS BYTES_WRITTEN" of the process so far: user + system
# time, voluntary context switches over all its threads, and bytes written; 0 for one that is
# gone (or an empty PID). The name in /proc/PID/stat may hold spaces: fields are counted after it.
proc_counters() {
  local ticks wakes written
  ticks=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | awk '{t = $12 + $13} END {print t + 0}')
  wakes=$(cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}')
  written=$(cat "/proc/$1/io" 2>/dev/null | awk '/^wchar/ {n = $2} END {print n + 0}')
  echo "$ticks $wakes $written"
}
# cpu_over SECONDS PID...: waits SECONDS and prints one line for each process, over that time:
# "SHARE WAKEUPS KB", its CPU share of one core in percent, its wake-ups a second and the KB it
# wrote a second.
cpu_over() {
  local seconds=$1 pid i; shift
  local before=() after=()
  for pid in "$@"; do before+=("$(proc_counters "$pid")"); done
  sleep "$seconds"
  for pid in "$@"; do after+=("$(proc_counters "$pid")"); done
  for ((i = 0; i < $#; ++i)); do
    awk -v a="${before[i]}" -v b="${after[i]}" -v hz="$clock_ticks" -v s="$seconds" 'BEGIN {
      split(a, x); split(b, y)
      printf "%.9f %.9f %.9f\n", 100 * (y[1] - x[1]) / hz / s, (y[2] - x[2]) / s, (y[3] - x[3]) / s / 1024 }'
  done
}
