#!/usr/bin/env bash
# Hostile inputs, signals and environments, one row each: the command, its exit code, the
# one line it leaves on standard error, and what must be on disk afterwards. Each command
# runs in a fresh empty folder with P=plasma and T=trails, under a guard against a hang.
# usage: robust.sh BUILD_DIR [ROWS]
# (ROWS: a regular expression; only the rows whose names match it run)
source "$(dirname "$0")/lib.sh"
bin=$(cd "$1" && pwd)
rows=${2:-}
own_x
hint="(see 'plasma --help')"
headless_hint="to render without a display, use --display=none --steps=N --screenshot=FILE"

# Checks for the disk afterwards, run in the row's folder.
no_temporary() { ! ls -A | grep -q '^\.'; }
is_png() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' ')" == 89504e47 ]; }
is_gif() { [ "$(head -c 6 "$1")" == GIF89a ]; }
# only FILE...: the folder holds exactly these files (none when no FILE is given).
only() { [ "$(ls -A | tr '\n' ' ')" == "$*${*:+ }" ]; }

# A reader that opens the FIFO ff and never reads, for the stalled-output rows.
stall() { mkfifo ff && { sleep 60 <ff & }; }
# window_up [DISPLAY]: waits up to 10 s for the program's window to show, and prints its id.
window_up() { DISPLAY=${1:-$DISPLAY} find_window plasma; }
# press_key PID: presses a key in the program's window until the program has ended (a window
# found while it is being made may be gone before the key reaches it).
press_key() {
  local w
  while kill -0 "$1" 2>/dev/null; do
    for w in $(xdotool search --onlyvisible --name '^plasma$' 2>/dev/null); do xdotool key --window "$w" space 2>/dev/null; done
    sleep 0.2
  done
}
export -f stall window_up find_window press_key start_x

# row NAME RC STDERR COMMAND [AFTER]: runs COMMAND with bash in a fresh folder (guarded to
# ${guard} s against a hang, 40 s for rows that start a display server of their own), then
# checks the exit code, that standard error is exactly STDERR (or matches the regular
# expression after a leading ~), and that AFTER holds in the folder.
guard=8
row() {
  local name=$1 rc=$2 line=$3 command=$4 after=${5:-true} got
  [[ $name =~ $rows ]] || return 0
  rm -rf "$work/d" "$work/stderr" "$work"/{err,wid,auth,rt} && mkdir "$work/d"
  local limit=$guard
  [[ $command == *start_x* || $command == *weston* ]] && limit=40
  (cd "$work/d" && bin=$bin P=$bin/plasma T=$bin/trails timeout -k 2 $limit bash -c "$command" >"$work/stdout" 2>"$work/stderr")
  got=$?
  expect_eq "$name: exit code" "$got" "$rc"
  if [ "${line:0:1}" == "~" ]; then
    expect_match "$name: standard error" "$(cat "$work/stderr")" "${line:1}"
  else
    expect_eq "$name: standard error" "$(cat "$work/stderr")" "$line"
  fi
  (cd "$work/d" && eval "$after") || fail "$name: afterwards: $after"
  pkill_stalled_readers
}
# The row's own stalled readers, by their PIDs.
pkill_stalled_readers() {
  local pid
  for pid in $(pgrep -x sleep 2>/dev/null); do
    [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == "$work/d" ] && kill "$pid" 2>/dev/null
  done
  true
}

# trow NAME RC STDERR COMMAND [AFTER]: the same in a terminal (a tmux pane, no graphical
# display), which must be as it was afterwards.
trow() {
  local name=$1 rc=$2 line=$3 command=$4 after=${5:-true} got
  [[ $name =~ $rows ]] || return 0
  rm -rf "$work/d" && mkdir "$work/d"
  printf 'cd %s && P=%s T=%s\n%s\n' "$work/d" "$bin/plasma" "$bin/trails" "$command" >"$work/command.sh"
  rm -f "$work/stderr"
  run_in_pane "sh $work/command.sh 2>$work/stderr"
  if got=$(pane_exit_code $guard); then
    expect_eq "$name: exit code" "$got" "$rc"
  else
    fail "$name: still running after $guard s"
    kill -9 "$(cat "$work/pid")" 2>/dev/null
  fi
  expect_eq "$name: standard error" "$(cat "$work/stderr")" "$line"
  expect_eq "$name: normal screen, cursor shown" "$(pane_state)" "0 1"
  check "$name: terminal modes as before" same_modes
  (cd "$work/d" && eval "$after") || fail "$name: afterwards: $after"
  pkill_stalled_readers
}

# 4. A value-taking option takes no empty value and no following option.
row "record swallowing an option" 2 "plasma: --record: needs a value (--record=VALUE) $hint" \
  '$P --display=none --steps=3 --record --screenshot=z.png' 'only'
row "empty separate value" 2 "plasma: --screenshot: needs a value (--screenshot=VALUE) $hint" \
  '$P --display=none --steps=3 --screenshot ""' 'only'
row "empty joined value" 2 "plasma: --screenshot: needs a value (--screenshot=VALUE) $hint" \
  '$P --display=none --steps=3 --screenshot= x.png' 'only'
row "empty steps" 2 "plasma: --steps: needs a value (--steps=VALUE) $hint" '$P --display=none --steps= 5' 'only'
row "a value that begins with a dash" 0 "" '$P --display=none --steps=3 --record=-x >/dev/null' 'only -x && is_gif ./-x'

# 14. The project's own wording for flags given values and for '--'.
row "help with a value" 2 "plasma: --help: takes no value (it is a flag: give it alone) $hint" '$P --help=foo'
row "fullscreen with a value" 2 "plasma: --fullscreen: takes no value (it is a flag: give it alone) $hint" \
  '$P --fullscreen=maybe'
row "version with a value" 2 "plasma: --version: takes no value (it is a flag: give it alone) $hint" '$P --version=1'
row "an option after --" 2 \
  "plasma: unexpected argument '--steps=1' ('--' ends the options, and no file names or words are taken) $hint" \
  '$P -- --steps=1'

# 1. A descriptor of the process is written through, appending, never replaced.
row "/dev/stdout appending to a file" 0 "${closing[plasma]}" \
  "printf 'LOG\\n' >log; \$P --display=none --steps=3 --screenshot=/dev/stdout >>log" \
  'only log && [ "$(head -n 1 log)" == LOG ] && tail -c +5 log >shot && is_png shot'
row "/dev/stdout into a pipe" 0 "${closing[plasma]}" '$P --display=none --steps=3 --screenshot=/dev/stdout | cat >shot' \
  'only shot && is_png shot'
row "/dev/fd/3 appending" 0 "" "echo x >log; \$P --display=none --steps=3 --record=/dev/fd/3 3>>log >/dev/null" \
  'only log && [ "$(head -c 2 log)" == "x" ] && tail -c +3 log >rec && is_gif rec'
row "/dev/stderr" 2 "plasma: --screenshot: /dev/stderr is standard error, which carries the messages $hint" \
  '$P --display=none --steps=3 --screenshot=/dev/stderr' 'only'
row "/proc/self/fd/2" 2 "plasma: --record: /proc/self/fd/2 is standard error, which carries the messages $hint" \
  '$P --display=none --steps=3 --record=/proc/self/fd/2' 'only'

# 2. Two outputs that are one file.
same="plasma: --screenshot and --record name the same file; give two $hint"
row "same name" 2 "$same" '$P --display=none --steps=3 --screenshot=same --record=same' 'only'
row "a.gif and ./a.gif" 2 "$same" '$P --display=none --steps=3 --screenshot=a.gif --record=./a.gif' 'only'
row "a.gif and d/../a.gif" 2 "$same" 'mkdir d; $P --display=none --steps=3 --screenshot=a.gif --record=d/../a.gif' 'only d'
row "a hard link" 2 "$same" 'touch a; ln a b; $P --display=none --steps=3 --screenshot=a --record=b' 'only a b'
row "standard output by two names" 2 \
  "plasma: --screenshot and --record cannot both write to standard output $hint" \
  '$P --display=none --steps=3 --screenshot=- --record=/dev/stdout >/dev/null'

# 3. Links in a loop are an error, and stay as they were.
row "links in a loop" 1 "plasma: a: Too many levels of symbolic links" \
  'ln -s b a; ln -s a b; $P --display=none --steps=3 --screenshot=a' '[ -L a ] && [ -L b ] && only a b'
row "a link to itself" 1 "plasma: a: Too many levels of symbolic links" \
  'ln -s a a; $P --display=none --steps=3 --record=a' '[ -L a ] && only a'

# 5. The file size limit: the write fails and is reported, nothing left behind.
row "file size limit" 1 "plasma: big.gif: File too large" \
  'ulimit -f 20; $P --display=none --steps=128 --record=big.gif >/dev/null' 'only'
trow "file size limit, terminal" 1 "plasma: big.gif: File too large" \
  'ulimit -f 20; exec $P --record=big.gif' 'only'

# 6. A lost X connection or window: exactly one line, exit 1, no temporary left.
row "X server killed" 1 "plasma: lost the connection to the display :N" \
  'start_x 800x600; DISPLAY=$x_display $P --screenshot=a.png --record=b.gif 2>../err & p=$!
   window_up $x_display >/dev/null && sleep 0.3; kill $x_pid; wait $p; rc=$?; sed "s/$x_display\$/:N/" ../err >&2; exit $rc' 'only'
row "window killed" 1 "plasma: lost the connection to the display $DISPLAY" \
  '$P --record=b.gif & w=$(window_up) && sleep 0.3 && xdotool windowkill "$w"; wait $!' 'only'
# A daemon ends its hack with SIGTERM and destroys its window right after: an ordinary end,
# the outputs kept. The screensaver's window destroyed with no SIGTERM is a lost window.
row "the screensaver's window destroyed after SIGTERM" 0 "" \
  "\$bin/xwindow 400 300 >../wid & x=\$!; for _ in \$(seq 100); do [ -s ../wid ] && break; sleep 0.05; done
   XSCREENSAVER_WINDOW=\$(cat ../wid) \$P --record=b.gif >/dev/null & p=\$!; sleep 0.8; kill \$p; kill \$x; wait \$p" \
  'only b.gif && is_gif b.gif'
row "the screensaver's window destroyed" 1 "~^plasma: lost the window 0x[0-9a-f]+ on the display $DISPLAY\$" \
  "\$bin/xwindow 400 300 >../wid & x=\$!; for _ in \$(seq 100); do [ -s ../wid ] && break; sleep 0.05; done
   XSCREENSAVER_WINDOW=\$(cat ../wid) \$P --record=b.gif >/dev/null & p=\$!; sleep 0.8; kill \$x; wait \$p" \
  'only'
row "an input-only window" 1 \
  "~^plasma: cannot open a window \(x11: the X11 window 0x[0-9a-f]+ takes input only and cannot be drawn in\); to render" \
  "\$bin/xwindow 400 300 input-only >../wid & x=\$!; for _ in \$(seq 100); do [ -s ../wid ] && break; sleep 0.05; done
   \$P --window-id=\$(cat ../wid) --record=b.gif; rc=\$?; kill \$x; exit \$rc" 'only'

if command -v weston >/dev/null; then
  row "Wayland compositor killed" 1 "plasma: lost the connection to the display wl-robust" \
    'mkdir -m 700 ../rt; (XDG_RUNTIME_DIR=$PWD/../rt exec weston --backend=headless-backend.so --use-pixman \
       --socket=wl-robust --no-config >/dev/null 2>&1) & w=$!
     for _ in $(seq 100); do [ -S ../rt/wl-robust ] && break; sleep 0.05; done
     env -u DISPLAY XDG_RUNTIME_DIR=$PWD/../rt WAYLAND_DISPLAY=wl-robust $P --record=b.gif >/dev/null & p=$!
     sleep 1; kill $w; wait $p' 'only'
fi

# 11. A display that cannot be opened: one line naming it and the cause, nothing from the libraries.
free=1999
while [ -e "/tmp/.X11-unix/X$free" ]; do free=$((free + 1)); done
row "no X server there" 1 \
  "plasma: cannot open a window (no X server at :$free: no socket /tmp/.X11-unix/X$free); $headless_hint" \
  "DISPLAY=:$free \$P --display=window --record=b.gif" 'only'
row "authorisation refused" 1 \
  "~^plasma: cannot open a window \\(the X server at :[0-9]+ refused the connection: [^;]+\\); to render without" \
  'xauth -q -f ../auth add :0 . 0123456789abcdef0123456789abcdef 2>/dev/null; start_x 800x600 ../auth
   XAUTHORITY=/dev/null DISPLAY=$x_display $P --record=b.gif; rc=$?; kill $x_pid; exit $rc' 'only'
row "a Wayland display without XDG_RUNTIME_DIR" 1 \
  "plasma: cannot open a window (no Wayland socket for 'bogus': XDG_RUNTIME_DIR is not set); $headless_hint" \
  'env -u DISPLAY -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=bogus $P --record=b.gif' 'only'

# 7. Signals at each stage of start-up, and in a blocked open of a FIFO: exit 0 and the
# closing line; stopped before the display opened, no output is kept.
for stage in start options outputs; do
  for signal in INT TERM HUP; do
    row "$signal at start-up stage $stage" 0 "" \
      "VGA_EFFECTS_TEST_RAISE=$stage:$signal \$P --display=none --steps=3 --screenshot=a.png --record=b.gif >out" \
      "only out && [ \"\$(cat out)\" == '${closing[plasma]}' ]"
  done
done
row "TERM once the display is open" 0 "" \
  'VGA_EFFECTS_TEST_RAISE=display:TERM $P --display=none --steps=3 --screenshot=a.png >/dev/null' 'only a.png'
row "TERM in a blocked FIFO open" 0 "" \
  'mkfifo ff; $P --display=none --steps=3 --screenshot=a.png --record=ff >out & sleep 0.5; kill $!; wait $!' \
  "only ff out && [ \"\$(cat out)\" == '${closing[plasma]}' ]"

# 8. A reader that takes nothing never blocks the display or the signals.
stalled="plasma: -: its reader stopped taking data, so it is cut short (what a pipe was sent cannot be taken back)"
row "stalled reader, headless, TERM" 1 "${closing[plasma]}"$'\n'"$stalled" \
  'stall; $P --display=none --steps=100000000 --record=- >ff & sleep 0.3; kill $!; wait $!'
row "stalled reader, window, key" 1 "${closing[plasma]}"$'\n'"$stalled" \
  'stall; $P --record=- >ff & window_up >/dev/null && sleep 0.5 && press_key $!; wait $!'
row "stalled reader, window, TERM" 1 "${closing[plasma]}"$'\n'"$stalled" \
  'stall; $P --record=- >ff & window_up >/dev/null && sleep 0.5; kill $!; wait $!'
trow "stalled reader, terminal, HUP" 1 "${stalled/-:/ff:}" \
  'mkfifo ff; sleep 60 <ff & $P --record=ff & sleep 1; kill -HUP $!; wait $!'

# 9. An output that fails mid-run ends the program at once.
row "reader gone mid-run" 1 "${closing[trails]}"$'\n'"trails: -: Broken pipe" \
  '$T --display=none --steps=20000000 --record=- | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}'

# 10. Binary data is never written to a terminal.
trow "recording to the terminal" 1 "plasma: -: refusing to write binary data to a terminal" 'exec $P --record=-' 'only'
trow "screenshot to the terminal, headless" 1 "plasma: /dev/stdout: refusing to write binary data to a terminal" \
  'exec $P --display=none --steps=3 --screenshot=/dev/stdout' 'only'

# 12. A window named on the command line that cannot be used is an error, never the terminal.
trow "a window id that is no window, in a terminal" 1 \
  "plasma: cannot open a window (x11: there is no X11 window 0x7777777); $headless_hint" \
  "DISPLAY=$DISPLAY XAUTHORITY=${XAUTHORITY:-} exec \$P --window-id=0x7777777" 'only'
trow "the root window without a display, in a terminal" 1 \
  "plasma: no graphical display (DISPLAY and WAYLAND_DISPLAY are not set); $headless_hint" 'exec $P --root' 'only'

# 13. A closing line that cannot be written to a file or device.
row "closing line to a full device" 1 "plasma: write error: No space left on device" \
  '$P --display=none --steps=3 >/dev/full'
row "closing line to a full device, screenshot on -" 1 "${closing[plasma]}"$'\n'"plasma: -: No space left on device" \
  '$P --display=none --steps=3 --screenshot=- >/dev/full'

# 15. A replaced file keeps its owner and group (only root can give files away).
if [ "$(id -u)" -eq 0 ]; then
  row "owner kept" 0 "" 'echo x >f; chown 65534:65534 f; $P --display=none --steps=3 --screenshot=f >/dev/null' \
    'only f && is_png f && [ "$(stat -c %u:%g f)" == 65534:65534 ]'
fi

# 16. User text in a message is quoted as a shell would read it back: one line, no control
# sequence reaches the terminal.
row "an escape sequence as a value" 2 \
  "plasma: --steps: \$'\\e[31mRED' is not a whole number from 1 to 9223372036854775807 $hint" \
  "\$P --steps=\$'\\e[31mRED'"
row "a line break as a value" 2 \
  "plasma: --steps: \$'1\\n2' is not a whole number from 1 to 9223372036854775807 $hint" "\$P --steps=\$'1\\n2'"
row "bytes that are not UTF-8 as an option" 2 "plasma: unknown option \$'--\\xff\\xfe' $hint" "\$P \$'--\\xff\\xfe'"
row "a display name with an escape" 1 \
  "plasma: cannot open a window (no Wayland socket for \$'\\e[31mw': XDG_RUNTIME_DIR is not set); $headless_hint" \
  "env -u DISPLAY -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=\$'\\e[31mw' \$P --record=b.gif" 'only'
row "XSCREENSAVER_WINDOW with a line break" 1 \
  "plasma: XSCREENSAVER_WINDOW: \$'1\\n2' is not a window id (decimal or 0x hex, not 0)" \
  "XSCREENSAVER_WINDOW=\$'1\\n2' \$P --record=b.gif" 'only'
row "a file name with a line break and an escape" 1 "plasma: \$'no\\nwhere/\\e[2Jshot.png': No such file or directory" \
  "\$P --display=none --steps=3 --screenshot=\$'no\\nwhere/\\e[2Jshot.png'" 'only'

# 17. The null device may be named by both outputs.
row "/dev/null twice" 0 "" '$P --display=none --steps=3 --screenshot=/dev/null --record=/dev/null >out' \
  "only out && [ \"\$(cat out)\" == '${closing[plasma]}' ]"
row "standard output on /dev/null and /dev/null" 0 "${closing[plasma]}" \
  '$P --display=none --steps=3 --record=- --screenshot=/dev/null >/dev/null' 'only'

# 18. What --help and --version print must be written, as the closing line must.
row "--help to a full device" 1 "plasma: write error: No space left on device" '$P --help >/dev/full'
row "--version to a full device" 1 "trails: write error: No space left on device" '$T --version >/dev/full'

# 19. The hint for a missing value is in the spelling used.
row "-window-id without a value" 2 "plasma: -window-id: needs a value (-window-id ID) $hint" '$P -window-id' 'only'

# 20. Killed before the end (SIGKILL cannot be caught), a run leaves nothing: a file being
# written has no name until it is complete.
row "SIGKILL mid-run" 137 "" \
  '$T --display=none --steps=100000000 --record=r.gif --screenshot=s.png & sleep 1; kill -9 $!; wait $! 2>/dev/null' 'only'

# 21. Every other signal that ends the process ends it by that same signal, so the parent
# sees it, with no temporary left and the terminal restored first.
for signal in USR1 USR2 ALRM VTALRM PROF TRAP ABRT QUIT SEGV SYS; do
  row "SIG$signal mid-run" $((128 + $(kill -l $signal))) "" \
    "ulimit -c 0; \$T --display=none --steps=100000000 --record=r.gif --screenshot=s.png & sleep 0.5
     kill -s $signal \$!; wait \$! 2>/dev/null" 'only'
done
row "the CPU time limit" $((128 + $(kill -l XCPU))) "" \
  'ulimit -c 0; ulimit -S -t 1; $T --display=none --steps=1000000000 --record=r.gif --screenshot=s.png & wait $! 2>/dev/null' \
  'only'
for signal in USR2 ALRM ABRT SEGV; do
  trow "SIG$signal in the terminal" $((128 + $(kill -l $signal))) "" \
    "ulimit -c 0; \$P --colors=palette --record=r.gif & sleep 1; kill -s $signal \$!; wait \$! 2>/dev/null" 'only'
done

# 22. A display that accepts and never answers, or answers with what is not its protocol:
# waited for 5 s at most, one line, exit 1; a stop request ends the wait, as one before the
# display opened does (exit 0, nothing kept). The servers are the script's own.
# silent_server NAME ARGS...: starts silent_display.py with ARGS, ended at exit; its first line
# (the X display's name, or "ready") goes to $work/NAME.
silent_server() {
  local name=$1; shift
  python3 "$e2e/silent_display.py" "$@" >"$work/$name" & end_at_exit $!
  wait_for "[ -s '$work/$name' ]" 5 || fail "the silent server $name did not start"
}
silent_x=0 silent_wl=$work/silent-rt
mkdir -m 700 "$silent_wl"
silent_server x11 x11 && silent_x=$(cat "$work/x11")
silent_server wl-silent unix "$silent_wl/wl-silent"
silent_server wl-garbage unix "$silent_wl/wl-garbage" garbage
export silent_x silent_wl
no_answer() { echo "plasma: cannot open a window (no answer from the display $1 within 5 s); $headless_hint"; }
for how in --display=window --root --window-id=0x200001 ""; do
  row "a silent X server, ${how:-auto}" 1 "$(no_answer "$silent_x")" \
    "DISPLAY=\$silent_x \$P $how --screenshot=a.png" 'only'
done
for signal in INT TERM HUP; do
  row "$signal while a silent X server is asked" 0 "" \
    "DISPLAY=\$silent_x \$P --display=window --screenshot=a.png --record=b.gif >out & sleep 1; kill -$signal \$!; wait \$!" \
    "only out && [ \"\$(cat out)\" == '${closing[plasma]}' ]"
done
row "a silent Wayland compositor" 1 "$(no_answer wl-silent)" \
  'env -u DISPLAY XDG_RUNTIME_DIR=$silent_wl WAYLAND_DISPLAY=wl-silent $P --display=window --record=b.gif' 'only'
row "TERM while a silent Wayland compositor is asked" 0 "" \
  'env -u DISPLAY XDG_RUNTIME_DIR=$silent_wl WAYLAND_DISPLAY=wl-silent $P --record=b.gif >out & sleep 1; kill $!; wait $!' \
  "only out && [ \"\$(cat out)\" == '${closing[plasma]}' ]"
# SDL is never loaded for a compositor that failed the first round trip (the loader's log says
# which libraries were opened).
row "a Wayland socket that sends garbage" 1 \
  "plasma: cannot open a window (the Wayland display wl-garbage sent what is not the Wayland protocol); $headless_hint" \
  'env -u DISPLAY XDG_RUNTIME_DIR=$silent_wl WAYLAND_DISPLAY=wl-garbage LD_DEBUG=files LD_DEBUG_OUTPUT=../ld \
     $P --display=window --record=b.gif' \
  'only && cat ../ld.* | grep -q libwayland-client && ! cat ../ld.* | grep -q libSDL2; r=$?; rm -f ../ld.*; exit $r'
# Too few descriptors to connect: the system's reason. (Only the standard three are left open.)
for limit in 4 5; do
  row "ulimit -n $limit" 1 \
    "plasma: cannot open a window (cannot connect to the X server at $DISPLAY: Too many open files); $headless_hint" \
    "for fd in \$(ls /proc/\$\$/fd); do [ \$fd -gt 2 ] && eval \"exec \$fd>&-\"; done; ulimit -n $limit; \$P --display=window" 'only'
done

finish
