#!/usr/bin/env bash
# The terminal display over ssh through a slow link: a private sshd on 127.0.0.1 (its own
# config, host key and authorized key), reached through rate_relay.py (a capped rate, 50 ms
# each way, a small queue), the client in a 200 x 60 tmux pane. For each row: the time from a
# key to the closing line on the pane (a guard against a hang; the figures are printed), and
# on an uncapped link the frames that reached the pane against the steps drawn.
# usage: ssh_link.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$(cd "$1" && pwd)
source "$e2e/private_sshd.sh"
start_private_sshd || { echo "SKIP: $skip_reason"; exit 77; }

# relay RATE: a relay in front of sshd at RATE bytes a second (0: uncapped, no delay); sets relay_port.
relay() {
  local delay=50
  [ "$1" -ne 0 ] || delay=0
  coproc RELAY { exec python3 "$e2e/rate_relay.py" "$port" "$1" "$delay" 16384; }
  end_at_exit "$RELAY_PID"
  read -r relay_port <&"${RELAY[0]}"
}

# over_ssh RATE COMMAND [LOCAL]: the command over ssh through a relay at RATE, in a 200 x 60
# pane that stays after it ends, ssh run by LOCAL when given; what the pane was sent is in
# $work/pane.log.
over_ssh() {
  relay "$1"
  tm kill-server 2>/dev/null
  new_session 200 60 "sh -c 'LANG=C.UTF-8 ${3:-} ssh ${ssh_options[*]} -p $relay_port 127.0.0.1 \"$2\"; sleep 600'"
  tm pipe-pane -O -t pane "cat >$work/pane.log"
}
closing_shown() { tm capture-pane -p -t pane | grep -qxF "$1"; }
# seconds_since T0: seconds from T0 (date +%s.%N) to now.
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'; }
# frames_sent LOG: the cells' frames and the images begun in the log.
frames_sent() { echo $(($(frames_begun "$1") + $(grep -ao $'\e_Ga=[Tf]\|\eP[0-9;]*q' "$1" | wc -l))); }

# Key to closing line: after 3 s of drawing, one key; the closing line within the guard.
guard=${SSH_LINK_GUARD:-10}  # a longer one to measure a build that lags
# Rows with --pixels: tmux drops the images, so drawing shows as the first image sent. With
# --pixels=auto the terminal passes for kitty (kitty_answers.py answers its query; the program's
# TERM is xterm's, COLORTERM unset, so its cells are 256 colours): the images step down to cells.
while read -r rate effect colors pixels; do
  name="$effect --colors=$colors${pixels:+ --pixels=$pixels} at $((rate * 8 / 1000)) kbit/s"
  if [ "$pixels" == auto ]; then
    over_ssh "$rate" "TERM=xterm-256color exec $bin/$effect --display=terminal --colors=$colors --pixels=auto" \
             "python3 $e2e/kitty_answers.py"
  else
    over_ssh "$rate" "COLORTERM=truecolor exec $bin/$effect --display=terminal --colors=$colors --pixels=${pixels:-off}"
  fi
  if [ -n "$pixels" ]; then
    check "$name draws" wait_for "grep -qa \$'\\e_Ga=T\\|\\eP0;1;0q' '$work/pane.log'" 20
  else
    check "$name draws" wait_for "pane_lit 2000" 20
  fi
  if [ "$pixels" == auto ]; then
    start=$(date +%s.%N)
    if wait_for "grep -qa \$'\\e_Ga=d' '$work/pane.log'" 15; then
      pass
      echo "$name: steps down $(seconds_since "$start") s after the first image began"
    else
      fail "$name: the image is not deleted within 15 s"
    fi
    check "$name: the cells are drawn after it" wait_for "pane_lit 2000" 10
    after=$(perl -0777 -ne 'print /\e_Ga=d.*?\e\\(.*)/s' "$work/pane.log")
    check "$name: cell frames follow the deletion" grep -qaF $'\e[?2026h' <<<"$after"
    expect_eq "$name: no image after the deletion" "$(grep -acF $'\e_G' <<<"$after")" 0
  fi
  sleep 1
  frames=$(frames_sent "$work/pane.log") bytes=$(stat -c %s "$work/pane.log")
  sleep 2
  echo "$name: $((($(frames_sent "$work/pane.log") - frames) / 2)) frames a second," \
       "$((($(stat -c %s "$work/pane.log") - bytes) / 2048)) KB a second"
  start=$(date +%s.%N)
  tm send-keys -t pane x
  if wait_for "closing_shown '${closing[$effect]}'" "$guard"; then
    pass
    echo "$name: key to closing line $(seconds_since "$start") s"
  else
    fail "$name: no closing line within $guard s of the key"
  fi
  # A frame cut short by the key still gets its end of synchronized update, and only one.
  starts=$(grep -aoF $'\e[?2026h' "$work/pane.log" | wc -l) ends=$(grep -aoF $'\e[?2026l' "$work/pane.log" | wc -l)
  expect_eq "$name: as many ends of synchronized update as starts ($starts)" "$ends" "$starts"
  if [ "$colors" == auto ] && [ -z "$pixels" ]; then
    # 24-bit frames (COLORTERM says the terminal has them) are too large for the link.
    last=$(whole_frames "$work/pane.log" | perl -0777 -ne 'my @f = /\e\[\?2026h(.*?)\e\[\?2026l/gs; print $f[-1]')
    check "$name: steps down to 256 colours" grep -qaE '[34]8;5;' <<<"$last"
    expect_eq "$name: 24-bit colours in the last frame" "$(grep -aoE '[34]8;2;' <<<"$last" | wc -l)" 0
  fi
  kill "$RELAY_PID" 2>/dev/null; wait "$RELAY_PID" 2>/dev/null
done <<'EOF'
125000 plasma 24bit
125000 plasma 256
125000 plasma palette
125000 plasma auto
32000 plasma 24bit
32000 plasma 256
32000 plasma palette
32000 trails palette
125000 plasma auto kitty
125000 plasma auto sixel
125000 trails auto sixel
32000 plasma auto kitty
32000 plasma auto sixel
32000 trails auto kitty
32000 plasma auto auto
EOF

# Ctrl-Z over the 1 Mbit/s link, in an interactive shell: the answers still on their way are
# read before the shell has the terminal again, so none shows on its line; fg draws again.
over_ssh 125000 "PS1=ready: exec sh -i"
check "Ctrl-Z: the shell starts" wait_for "tm capture-pane -p -t pane | grep -q ready:" 10
tm send-keys -t pane "$bin/plasma --display=terminal --colors=256" Enter
check "Ctrl-Z: plasma draws" wait_for "pane_lit 2000" 20
sleep 2
tm send-keys -t pane C-z
check "Ctrl-Z: the shell has the terminal again" wait_for '[ "$(pane_state)" == "0 1" ]' 5
sleep 1
expect_eq "Ctrl-Z: no answer on the shell's line" "$(tm capture-pane -p -t pane | grep -c '\[0n')" 0
tm send-keys -t pane fg Enter
check "Ctrl-Z: fg draws again" wait_for '[ "$(pane_state)" == "1 0" ]' 5
tm send-keys -t pane x
check "Ctrl-Z: a key ends it after fg" wait_for "closing_shown '${closing[plasma]}'" "$guard"
kill "$RELAY_PID" 2>/dev/null; wait "$RELAY_PID" 2>/dev/null

# An uncapped link loses no frame: each of plasma's steps (one picture each) reaches the pane
# (the first palette frame included), counted by their synchronized-output marks. Trails'
# steps are brush steps, many a frame: its frames a second are printed.
while read -r effect colors steps; do
  over_ssh 0 "exec $bin/$effect --display=terminal --colors=$colors --steps=$steps"
  start=$(date +%s.%N)
  if wait_for "closing_shown '${closing[$effect]}'" 30; then
    frames=$(frames_begun "$work/pane.log")
    echo "$effect --colors=$colors, uncapped: $frames frames for $steps steps in $(seconds_since "$start") s," \
         "$(($(stat -c %s "$work/pane.log") / frames)) bytes a frame"
    [ "$effect" != plasma ] || check "$effect --colors=$colors uncapped: every step drawn ($frames of $steps)" test "$frames" -ge "$steps"
  else
    fail "$effect --colors=$colors uncapped: ends"
  fi
  kill "$RELAY_PID" 2>/dev/null; wait "$RELAY_PID" 2>/dev/null
done <<'EOF'
plasma 24bit 100
plasma 256 100
plasma palette 100
trails 256 10000
EOF
finish
