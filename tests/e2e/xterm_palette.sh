#!/usr/bin/env bash
# Plasma in a real xterm in palette mode, chosen by --colors=auto: the exact DAC colours on
# the screen, about 1 KB a frame, and the user's palette back after Ctrl-Z and at the end;
# then trails' cells as palette mode draws them, exactly the picture.
# usage: xterm_palette.sh BUILD_DIR (on an X server of its own)
source "$(dirname "$0")/lib.sh"
bin=$(cd "$1" && pwd)
own_x
log=$work/log

# An interactive shell (for Ctrl-Z and fg) in a 200 x 60 xterm; script logs every byte the
# terminal is sent. q NAME [ENTRY=COLOUR]... sets entries, then saves all 256 in $work/NAME.
cat >"$work/env" <<END
unset DISPLAY WAYLAND_DISPLAY TMUX
PATH=$bin:$e2e:\$PATH
q() { name=\$1; shift; $e2e/palette_query.pl "$work/\$name" "\$@"; }
show() {
  stty -opost; printf '\033[?1049h\033[?25l\033[?7l'; cat "\$1"; touch "\$1.shown"; read -r _
  printf '\033]104\033\\\033[0m\033[?7h\033[?25h\033[?1049l'; stty opost
}
END
# The 6 x 13 fixed font in its Unicode encoding: plain "fixed" has no half blocks, and xterm
# draws a missing glyph as the background alone.
LANG=C.UTF-8 ENV="$work/env" PS1='$ ' xterm -u8 -fn -misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1 -bg black -fg white -geometry 200x60+0+0 -title palette-e2e \
  -e script -q -f -c "sh -i" "$log" &
end_at_exit $!
if ! wid=$(find_window palette-e2e); then fail "xterm opens"; finish; exit; fi
# Keys go to the window under the pointer (no window manager: focus follows the pointer), as
# real key presses: xterm ignores synthetic events, and allowing them turns off colour changes.
xdotool mousemove --window "$wid" 100 100
type_line() { xdotool type --delay 5 "$1" 2>/dev/null; xdotool key Return 2>/dev/null; }
frames() { frames_begun "$log"; }
wait_for '[ -s "$log" ] && grep -q "\\$ " "$log"' 5

# The colours a screenshot may hold: the blue ramp at the DAC's levels expanded to 8 bits
# (black is level 0, as are the bars beside the 4:3 picture).
allowed=" "
for level in $(seq 0 63); do allowed+="0,0,$(( (level << 2) | (level >> 4) )) "; done
# ramp_colours FILE: "COUNT" of distinct colours when all are on the ramp, else the first that is not.
ramp_colours() {
  convert "$1" -format %c histogram:info:- | sed -n 's/.*: (\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1,\2,\3/p' |
    while read -r colour; do [[ "$allowed" == *" $colour "* ]] || { echo "off the ramp: $colour"; exit; }; echo ok; done |
    awk '/^off/ {print; bad = 1; exit} {n++} END {if (!bad) print n}'
}
shot_on_ramp() {
  grab "$wid" "$work/$1.png"
  local seen; seen=$(ramp_colours "$work/$1.png")
  check "$1: every colour is a DAC level of the blue ramp, 30 or more of them ($seen)" test "${seen// /}" -ge 30 2>/dev/null
}

type_line "q before 1=rgb:12/34/56 7=rgb:ab/cd/ef 63=rgb:01/02/03 200=rgb:fe/dc/ba"
check "the palette is read before" wait_for '[ -f $work/before ]' 5
expect_eq "entries answered before" "$(wc -l <"$work/before")" 256
expect_eq "an odd entry set" "$(grep '^63 ' "$work/before")" "63 rgb:0101/0202/0303"

type_line "plasma"
check "plasma draws" wait_for '[ "$(frames)" -ge 20 ]' 8
check "palette mode: the DAC is loaded into the terminal's palette" grep -qa $'\e\]4;0;rgb:00/00/' "$log"
check "palette mode: cells carry indices" grep -qa $'\e\[48;5;' "$log"
shot_on_ramp running

xdotool key ctrl+z 2>/dev/null
check "Ctrl-Z gives the shell back" wait_for 'grep -qa "Stopped" "$log"' 3
type_line "q stopped"
check "the palette is read while stopped" wait_for '[ -f $work/stopped ]' 5
check "stopped: the user's palette exactly" cmp -s "$work/before" "$work/stopped"
shown=$(frames)
type_line "fg"
check "fg draws again" wait_for '[ "$(frames)" -ge $((shown + 10)) ]' 5
shot_on_ramp "after fg"

xdotool key x 2>/dev/null
check "plasma ends" wait_for 'grep -qaF "${closing[plasma]}" "$log"' 3
type_line "q after"
check "the palette is read after" wait_for '[ -f $work/after ]' 5
check "after: the user's palette exactly" cmp -s "$work/before" "$work/after"

# Bytes a frame: every frame but the ones that load all 256 entries (the first, and the one after fg).
sizes=$(whole_frames "$log" | perl -0777 -ne 'print length($_), "\n" for grep { !/;255;rgb:/ } /\e\[\?2026h(.*?)\e\[\?2026l/gs' | sort -n)
count=$(wc -l <<<"$sizes") largest=$(tail -n 1 <<<"$sizes")
check "frames counted ($count)" test "$count" -ge 20
check "at most 2 KB a frame (largest $largest bytes, median $(sed -n "$((count / 2 + 1))p" <<<"$sizes"))" test "$largest" -le 2048

# Over a slow link, through slow_link.py: a round trip of 300 ms still gets palette mode; one
# of 600 ms misses the timeout, so auto falls back, and the late answers are dropped, never
# taken for a key: the run lasts its 40 frames (TERM names 256 colours, so that the fallback,
# 256 colours, changes cells every frame; xterm's own entry has 8, which gives 16 colours).
for row in "150 palette" "300 fallback"; do
  read -r one_way expected <<<"$row"
  name="slow link, $one_way ms each way"
  type_line "TERM=xterm-256color slow_link.py $one_way $work/slow$one_way plasma --steps=40"
  check "$name: plasma ends" wait_for '[ -f $work/slow$one_way ] && grep -q "^exit" $work/slow$one_way' 10
  expect_eq "$name: exit code" "$(tail -n 1 "$work/slow$one_way")" "exit 0"
  if grep -qa $'\e\]4;0;rgb:' "$work/slow$one_way"; then mode=palette; else mode=fallback; fi
  expect_eq "$name: colours" "$mode" "$expected"
  shown=$(frames_begun "$work/slow$one_way")
  check "$name: no answer ended it early ($shown frames of 40)" test "$shown" -ge 30
done

# Trails' cells, drawn by palette mode's bytes for its first 400 frames (a reconfiguration
# among them: a palette change and a cleared screen): every half-cell of the xterm window shows
# exactly the colour of the picture's pixel nearest it. show writes the bytes in drawing mode,
# waits for a key, then resets the palette and leaves.
"$bin/terminal_frames" 1 400 200 60 "$work/trails" "$work/trails.ppm"
type_line "show $work/trails"
check "trails' frames are written" wait_for '[ -f $work/trails.shown ]' 10
sleep 1  # xterm draws what it has read
grab "$wid" "$work/trails.png"
convert "$work/trails.png" "$work/trails-shot.ppm"
matched=$("$e2e/cells_match.py" "$work/trails-shot.ppm" "$work/trails.ppm" 2)
check "trails in palette mode: every half-cell exactly the picture ($matched)" test "${matched%% *}" = 0
xdotool key Return 2>/dev/null

type_line "exit"
finish
