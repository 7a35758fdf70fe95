#!/usr/bin/env bash
# Every way out on every display: the exit code, the closing line or the message, and the
# display handed back (the window gone; the terminal on its normal screen with its modes
# as before and no input left for the shell).
# usage: exits.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$(cd "$1" && pwd)
own_x
overflow_message="plasma: run-time error 205: floating-point overflow"
full_message="plasma: /dev/full: No space left on device"

# display, way out. The terminal draws in 24-bit colour, as auto picks in tmux; in palette
# mode the terminal's palette must be handed back too. USR1 and ALRM stand for the signals
# that end the process at once: it ends by that signal, with the display handed back first.
table=(
  "window key" "window close" "window INT" "window TERM" "window HUP" "window overflow" "window output"
  "window USR1"
  "terminal key" "terminal INT" "terminal TERM" "terminal HUP" "terminal USR1"
  "palette key" "palette INT" "palette TERM" "palette HUP" "palette overflow" "palette output"
  "palette USR1" "palette ALRM"
  "headless INT" "headless TERM" "headless HUP" "headless overflow" "headless output" "headless USR1"
)

# What each way out must give: exit code, whether the closing line is printed, the message.
expected_rc() { case $1 in overflow) echo 205 ;; output) echo 1 ;; USR1) echo 138 ;; ALRM) echo 142 ;; *) echo 0 ;; esac; }
expected_out() { case $1 in overflow | USR1 | ALRM) ;; *) echo "${closing[plasma]}" ;; esac; }
expected_message() { case $1 in overflow) echo "$overflow_message" ;; output) echo "$full_message" ;; esac; }

# The command line for a way out; the overflow is forced at the 12th picture shown.
arguments() { [ "$1" == output ] && echo "--screenshot=/dev/full"; }
overflow_env() { [ "$1" == overflow ] && echo "VGA_EFFECTS_TEST_OVERFLOW=12"; }

# run_DISPLAY WAY: runs plasma, ends it that way, and sets rc, restored (yes or why not) and
# either out and err (its standard output and error) or, in a terminal, pane (what it shows).
run_window() {
  [ "$1" == overflow ] && export VGA_EFFECTS_TEST_OVERFLOW=12
  # shellcheck disable=SC2046
  start_window plasma $(arguments "$1") || { rc=none; return; }
  unset VGA_EFFECTS_TEST_OVERFLOW
  sleep 0.5
  case $1 in
    key | output) xdotool key --window "$wid" space 2>/dev/null ;;  # the release may find the window gone
    close) "$bin/xclose" "$wid" ;;
    INT | TERM | HUP | USR1) kill -s "$1" "$pid" ;;
  esac
  wait_exit "$pid" 5 2>/dev/null; rc=$?
  out=$(cat "$work/out") err=$(cat "$work/err")
  restored=yes
  xdotool search --name '^plasma$' >/dev/null 2>&1 && restored="the window is still there"
}

run_terminal() { in_pane "$1"; }
run_palette() {
  in_pane "$1" --colors=palette
  grep -qaF "$palette_reset" "$work/pane.log" || restored="the palette was not reset"
}
# in_pane WAY ARGS...: plasma with those arguments in a pane, drawing before it is ended that way.
in_pane() {
  local way=$1; shift
  run_in_pane "env $(overflow_env "$way") $bin/plasma $* $(arguments "$way")"
  tm pipe-pane -O -t pane "cat >$work/pane.log"
  wait_for "[ -s '$work/pid' ]" 5
  # The forced overflow may come before the drawing is seen.
  if [ "$way" == overflow ]; then
    sleep 0.8
  else
    check "$row: draws first" wait_for "pane_lit 300" 8
    expect_eq "$row: alternate screen, cursor hidden" "$(pane_state)" "1 0"
  fi
  case $way in
    key | output) tm send-keys -t pane x ;;
    INT) tm send-keys -t pane C-c ;;
    TERM | HUP | USR1 | ALRM) kill -s "$way" "$(cat "$work/pid")" ;;
  esac
  rc=$(pane_exit_code 5)
  pane=$(tm capture-pane -p -t pane | grep -v '^$')
  restored=yes
  [ "$(pane_state)" == "0 1" ] || restored="screen and cursor are '$(pane_state)'"
  same_modes || restored="the terminal modes changed"
  [ -z "$(cat "$work/left" 2>/dev/null)" ] || restored="input was left for the shell"
}

run_headless() {
  local steps=100000000
  [ "$1" == overflow ] || [ "$1" == output ] && steps=30
  # shellcheck disable=SC2046
  env $(overflow_env "$1") "$bin/plasma" --display=none --steps=$steps $(arguments "$1") >"$work/out" 2>"$work/err" &
  local pid=$!
  sleep 0.3
  case $1 in INT | TERM | HUP | USR1) kill -s "$1" "$pid" ;; esac
  wait_exit "$pid" 5 2>/dev/null; rc=$?
  out=$(cat "$work/out") err=$(cat "$work/err")
  restored=yes
}

# absent GREP_ARGUMENTS...: no line of standard input matches.
absent() { ! grep -q "$@"; }
for row in "${table[@]}"; do
  read -r display way <<<"$row"
  unset out err pane
  "run_$display" "$way"
  expect_eq "$row: exit code" "$rc" "$(expected_rc "$way")"
  message=$(expected_message "$way")
  if [ -n "${pane+set}" ]; then
    # Standard output and error share the screen.
    if [ -z "$(expected_out "$way")" ]; then
      check "$row: no closing line" absent -xF "${closing[plasma]}" <<<"$pane"
    else
      check "$row: closing line" grep -qxF "${closing[plasma]}" <<<"$pane"
    fi
    if [ -n "$message" ]; then
      check "$row: says '$message'" grep -qxF "$message" <<<"$pane"
    else
      check "$row: no message" absent '^plasma:' <<<"$pane"
    fi
  else
    expect_eq "$row: standard output" "$out" "$(expected_out "$way")"
    expect_eq "$row: standard error" "$err" "$message"
  fi
  expect_eq "$row: display handed back" "$restored" yes
  # The output is written through, never replaced by a file of the program's.
  [ "$way" == output ] && check "$row: /dev/full is still a device" test -c /dev/full
done

# A second Ctrl-C while signing off, stuck writing a screenshot into a pipe that nobody
# reads: exit 130 at once, with the terminal already handed back.
mkfifo "$work/pipe"
perl -e 'use Fcntl; sysopen(my $pipe, $ARGV[0], O_RDONLY | O_NONBLOCK) or die; fcntl($pipe, 1031, 4096); sleep 30' \
  "$work/pipe" &
end_at_exit $!
sleep 0.2
run_in_pane "$bin/plasma --steps=3 --screenshot=$work/pipe"
wait_for "[ -s '$work/pid' ]" 5 && sleep 0.8
kill -s INT "$(cat "$work/pid")"
expect_eq "stuck sign-off, Ctrl-C: exit code" "$(pane_exit_code 5)" 130
expect_eq "stuck sign-off, Ctrl-C: normal screen, cursor shown" "$(pane_state)" "0 1"
check "stuck sign-off, Ctrl-C: terminal modes as before" same_modes

finish
