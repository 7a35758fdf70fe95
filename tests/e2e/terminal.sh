#!/usr/bin/env bash
# The programs in a real terminal, chosen by --display=auto with no graphical display:
# a private tmux server, a 100 x 40 pane. Every way out is in exits.sh.
# usage: terminal.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$(cd "$1" && pwd)
# drawing NAME [CELLS]: on the alternate screen, the cursor hidden, hundreds of cells lit.
drawing() {
  check "$1 draws" wait_for "pane_lit ${2:-300}" 8
  expect_eq "$1 alternate screen, cursor hidden" "$(pane_state)" "1 0"
}
# restored NAME CLOSING_LINE: it ended with 0 and left the terminal as it found it.
restored() {
  local rc
  if ! rc=$(pane_exit_code 3); then fail "$1 ends"; return; fi
  expect_eq "$1 exit code" "$rc" 0
  expect_eq "$1 normal screen, cursor shown" "$(pane_state)" "0 1"
  check "$1 terminal modes as before" same_modes
  expect_eq "$1 nothing left for the shell" "$(cat "$work/left")" ""
  check "$1 closing line visible" grep -qxF "$2" <(tm capture-pane -p -t pane)
}

# No terminal on standard output, or a dumb one: a runtime failure in one line.
for term in xterm dumb; do
  TERM=$term "$bin/plasma" --display=terminal >"$work/out" 2>"$work/err" </dev/null; rc=$?
  expect_eq "no terminal (TERM=$term) exit code" "$rc" 1
  expect_match "no terminal (TERM=$term) says why" "$(cat "$work/err")" '^plasma: --display=terminal needs standard output to be a terminal'
  expect_eq "no terminal (TERM=$term) one line" "$(wc -l <"$work/err")" 1
done

# A crash restores the terminal, then dies of its signal.
run_in_pane "sh -c \"ulimit -c 0; exec $bin/plasma\""
drawing "plasma before a crash"
kill -s SEGV "$(cat "$work/pid")"
if rc=$(pane_exit_code 3); then
  expect_eq "crash exit code" "$rc" 139
  expect_eq "crash: normal screen, cursor shown" "$(pane_state)" "0 1"
  check "crash: terminal modes as before" same_modes
else
  fail "plasma ends after a crash"
fi

# Trails, with keys read from /dev/tty as standard input is not the terminal, in 256 colours.
run_in_pane "$bin/trails --colors=256 </dev/null"
drawing "trails" 200  # its trails build up from black
tm send-keys -t pane Enter
restored "trails" "${closing[trails]}"

# Palette mode forced inside tmux (auto never picks it there): cells by index, about 1 KB a
# frame from the program, and the pane's entries, which tmux cannot report, reset at the end.
run_in_pane "sh -c \"sleep 0.5; $bin/plasma --colors=palette --steps=100; $e2e/palette_query.pl $work/entries\""
tm pipe-pane -O -t pane "cat >$work/pane.log"
drawing "plasma in palette mode"
pane=$(tm capture-pane -p -e -t pane)
check "palette mode: foreground by index" grep -q $'\e\[[0-9;]*38;5;' <<<"$pane"
check "palette mode: background by index" grep -q $'\e\[[0-9;]*48;5;' <<<"$pane"
check "palette mode ends" wait_for '[ -f $work/entries ]' 10
sizes=$(whole_frames "$work/pane.log" | perl -0777 -ne 'print length($_), "\n" for grep { !/;255;rgb:/ } /\e\[\?2026h(.*?)\e\[\?2026l/gs' | sort -n)
count=$(wc -l <<<"$sizes") largest=$(tail -n 1 <<<"$sizes")
check "palette mode frames counted ($count)" test "$count" -ge 40
check "palette mode: at most 2 KB a frame (largest $largest bytes)" test "$largest" -le 2048
check "palette mode: every entry reset at the end" grep -qaF "$palette_reset" "$work/pane.log"
starts=$(grep -aoF $'\e[?2026h' "$work/pane.log" | wc -l) ends=$(grep -aoF $'\e[?2026l' "$work/pane.log" | wc -l)
expect_eq "palette mode: as many ends of synchronized update as starts ($starts)" "$ends" "$starts"
expect_eq "palette mode: tmux has no entry set after the end" "$(cat "$work/entries")" ""
expect_eq "palette mode: normal screen, cursor shown" "$(pane_state)" "0 1"

# A resize re-fits the picture: 100 x 40 fills the width, 80 x 24 is 64 columns from column 8.
run_in_pane "$bin/plasma"
drawing "plasma before resize"
read -r _ left right _ < <(pane_cells)
expect_eq "100 x 40 picture columns" "$left $right" "0 99"
tm resize-window -t pane -x 80 -y 24
fitted() { read -r _ left right top bottom < <(pane_cells); [ "$left $right $top $bottom" == "8 71 0 23" ]; }
wait_for fitted 2
expect_eq "80 x 24 picture columns and rows" "$left $right $top $bottom" "8 71 0 23"
tm send-keys -t pane x
restored "plasma after resize" "${closing[plasma]}"

# The terminal going away (SIGHUP, writes failing) ends the program without blocking.
run_in_pane "$bin/plasma"
drawing "plasma before hang-up"
pid=$(cat "$work/pid")
tm kill-server
# Its shell is gone too, so it may stay a zombie until the new parent reaps it.
gone() { ! kill -0 "$pid" 2>/dev/null || grep -q '^State:.*zombie' "/proc/$pid/status" 2>/dev/null; }
check "plasma ends after the hang-up" wait_for gone 2

# Ctrl-Z in an interactive shell gives the terminal back; fg redraws.
tm kill-server 2>/dev/null
new_session 100 40 "$pane_environment PS1='$ ' sh -i"
tm send-keys -t pane "stty -a >$work/before; $bin/plasma" Enter
drawing "plasma before Ctrl-Z"
tm send-keys -t pane C-z
check "Ctrl-Z leaves the alternate screen" wait_for '[ "$(pane_state)" == "0 1" ]' 2
tm send-keys -t pane "stty -a >$work/after" Enter
check "stopped: terminal modes as before" wait_for same_modes 2
tm send-keys -t pane "fg" Enter
drawing "plasma after fg"
tm send-keys -t pane x
check "plasma ends after fg" wait_for 'tm capture-pane -p -t pane | grep -qxF "${closing[plasma]}"' 3
expect_eq "after fg: normal screen, cursor shown" "$(pane_state)" "0 1"
expect_eq "after fg: an empty prompt" "$(tm capture-pane -p -t pane | grep -v '^$' | tail -n 1)" "\$"

# Ctrl-Z where nothing can stop it (a shell without job control: the kernel drops the stop of
# an orphaned process group): the picture comes back at once, and a key still ends it.
run_in_pane "$bin/plasma"
drawing "plasma before Ctrl-Z without job control"
tm send-keys -t pane C-z
sleep 0.5
drawing "plasma after Ctrl-Z without job control"
tm send-keys -t pane x
restored "plasma after Ctrl-Z without job control" "${closing[plasma]}"

finish
