#!/usr/bin/env bash
# Every way out on every display: the exit code, the closing line or the message, and the
# display handed back (the window gone; the terminal on its normal screen with its modes
# as before and no input left for the shell).
# usage: xvfb-run -a -s '-screen 0 1920x1080x24' exits.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$(cd "$1" && pwd)
source "$(dirname "$0")/pane_lib.sh"
closing="Plasma: a still sine field set in motion by palette rotation."
overflow_message="plasma: run-time error 205: floating-point overflow"
full_message="plasma: /dev/full: No space left on device"

# display, way out
table=(
  "window key" "window close" "window INT" "window TERM" "window HUP" "window overflow" "window output"
  "terminal key" "terminal INT" "terminal TERM" "terminal HUP" "terminal overflow" "terminal output"
  "headless INT" "headless TERM" "headless HUP" "headless overflow" "headless output"
)

# What each way out must give: exit code, whether the closing line is printed, the message.
expected_rc() { case $1 in overflow) echo 205 ;; output) echo 1 ;; *) echo 0 ;; esac; }
expected_message() { case $1 in overflow) echo "$overflow_message" ;; output) echo "$full_message" ;; esac; }

# The command line for a way out; the overflow is forced at the 12th picture shown.
arguments() { [ "$1" == output ] && echo "--screenshot=/dev/full"; }
overflow_env() { [ "$1" == overflow ] && echo "VGA_EFFECTS_TEST_OVERFLOW=12"; }

# run_DISPLAY WAY: runs plasma, ends it that way, and sets rc, printed (its stdout and
# stderr) and restored (yes or why not).
run_window() {
  [ "$1" == overflow ] && export VGA_EFFECTS_TEST_OVERFLOW=12
  # shellcheck disable=SC2046
  start_window plasma $(arguments "$1") || { rc=none; return; }
  unset VGA_EFFECTS_TEST_OVERFLOW
  sleep 0.5
  case $1 in
    key | output) xdotool key --window "$wid" space 2>/dev/null ;;
    close) "$bin/xclose" "$wid" ;;
    INT | TERM | HUP) kill -s "$1" "$pid" ;;
  esac
  wait_exit "$pid" 5; rc=$?
  printed=$(cat "$work/out" "$work/err")
  restored=yes
  xdotool search --name '^plasma$' >/dev/null 2>&1 && restored="the window is still there"
}

# In palette mode, so that the terminal's palette must be handed back too: tmux reports
# none of it, so every entry is reset.
palette_reset=$'\e]104;'"$(seq -s ';' 0 255)"$'\e\\'
run_terminal() {
  start "env $(overflow_env "$1") $bin/plasma --colors=palette $(arguments "$1")"
  tm pipe-pane -O -t e2e "cat >$work/pane.log"
  wait_for "[ -s '$work/pid' ]" 5 && sleep 0.8
  case $1 in
    key | output) tm send-keys -t e2e x ;;
    INT) tm send-keys -t e2e C-c ;;
    TERM | HUP) kill -s "$1" "$(cat "$work/pid")" ;;
  esac
  wait_for "[ -f '$work/rc' ]" 5 && rc=$(cat "$work/rc") || rc=none
  printed=$(tm capture-pane -p -t e2e | grep -v '^$')
  restored=yes
  [ "$(state)" == "0 1" ] || restored="screen and cursor are '$(state)'"
  same_modes || restored="the terminal modes changed"
  [ -z "$(cat "$work/left" 2>/dev/null)" ] || restored="input was left for the shell"
  grep -qaF "$palette_reset" "$work/pane.log" || restored="the palette was not reset"
}

run_headless() {
  local steps=100000000
  [ "$1" == overflow ] || [ "$1" == output ] && steps=30
  # shellcheck disable=SC2046
  env $(overflow_env "$1") "$bin/plasma" --display=none --steps=$steps $(arguments "$1") >"$work/out" 2>"$work/err" &
  local pid=$!
  sleep 0.3
  case $1 in INT | TERM | HUP) kill -s "$1" "$pid" ;; esac
  wait_exit "$pid" 5; rc=$?
  printed=$(cat "$work/out" "$work/err")
  restored=yes
}

for row in "${table[@]}"; do
  read -r display way <<<"$row"
  "run_$display" "$way"
  expect_eq "$row: exit code" "$rc" "$(expected_rc "$way")"
  if [ "$way" == overflow ]; then
    check "$row: no closing line" bash -c "! grep -qxF '$closing' <<<'$printed'"
  else
    check "$row: closing line" grep -qxF "$closing" <<<"$printed"
  fi
  message=$(expected_message "$way")
  if [ -n "$message" ]; then
    check "$row: says '$message'" grep -qxF "$message" <<<"$printed"
  else
    check "$row: no message" bash -c "! grep -q '^plasma:' <<<'$printed'"
  fi
  expect_eq "$row: display handed back" "$restored" yes
done
# A second Ctrl-C while signing off, stuck writing a screenshot into a pipe that nobody
# reads: exit 130 at once, with the terminal already handed back.
mkfifo "$work/pipe"
perl -e 'use Fcntl; sysopen(my $pipe, $ARGV[0], O_RDONLY | O_NONBLOCK) or die; fcntl($pipe, 1031, 4096); sleep 30' \
  "$work/pipe" &
holder=$!
sleep 0.2
start "$bin/plasma --steps=3 --screenshot=$work/pipe"
wait_for "[ -s '$work/pid' ]" 5 && sleep 0.8
kill -s INT "$(cat "$work/pid")"
wait_for "[ -f '$work/rc' ]" 5 && rc=$(cat "$work/rc") || rc=none
expect_eq "stuck sign-off, Ctrl-C: exit code" "$rc" 130
expect_eq "stuck sign-off, Ctrl-C: normal screen, cursor shown" "$(state)" "0 1"
check "stuck sign-off, Ctrl-C: terminal modes as before" same_modes
kill "$holder" 2>/dev/null

finish
