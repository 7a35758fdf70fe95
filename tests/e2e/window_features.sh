#!/usr/bin/env bash
# Resizing, full screen, exact pixels and drawing into existing windows, under a window
# manager (full screen is only seen with one), on an X server of the script's own.
# usage: window_features.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$1
own_x
start_wm || { fail "the window manager (openbox) starts"; finish; exit; }

# geometry_becomes WxH: waits up to 3 s for the window to reach that size.
geometry_becomes() {
  for _ in $(seq 60); do
    [[ "$(xdotool getwindowgeometry "$wid" 2>/dev/null)" =~ Geometry:\ $1 ]] && return 0
    sleep 0.05
  done
  echo "size is $(xdotool getwindowgeometry "$wid" | grep Geometry)" >&2
  return 1
}
stop() { kill -TERM "$pid"; wait_exit "$pid" 2; }
# brightest_in WINDOW GEOMETRY: the largest channel value (0-255) inside that part of the window.
brightest_in() { grab "$1" "$work/shot.png" && brightest "$work/shot.png" "$2"; }

check "scale 2 opens" start_window plasma --scale=2
check "scale 2 is 640x480" geometry_becomes 640x480
stop

# Too large for the screen: the largest 4:3 window whose frame fits, title bar on screen.
check "scale 16 opens" start_window plasma --scale=16
sleep 0.5
read -r left right top bottom <<<"$(xprop -id "$wid" _NET_FRAME_EXTENTS | grep -o '[0-9, ]*$' | tr -d ,)"
x=$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print $NF}')
y=$(xwininfo -id "$wid" | awk '/Absolute upper-left Y/ {print $NF}')
w=$(xwininfo -id "$wid" | awk '/Width:/ {print $NF}')
h=$(xwininfo -id "$wid" | awk '/Height:/ {print $NF}')
expect_eq "scale 16: the frame's height is the screen's" $((top + h + bottom)) 1080
check "scale 16: the title bar is on screen ($x,$y ${w}x$h, frame $left $right $top $bottom)" \
  test $((y - top)) -ge 0 -a $((x - left)) -ge 0 -a $((x + w + right)) -le 1920
check "scale 16: ${w}x$h is 4:3" test $((w * 3 - h * 4)) -le 3 -a $((h * 4 - w * 3)) -le 3
stop

check "full screen opens" start_window plasma --fullscreen
check "--fullscreen covers the screen" geometry_becomes 1920x1080
stop

check "trails opens" start_window trails --seed=5
expect_eq "the title is the program's" "$(xdotool getwindowname "$wid")" trails
# Real key presses (XTEST) to the focused window: a sent event's modifier is lost when the
# toolkit re-reads the keyboard's state on a focus change, as full screen brings.
for toggle in F11 alt+Return; do
  xdotool windowactivate --sync "$wid" 2>/dev/null
  xdotool key "$toggle"
  check "$toggle goes to full screen" geometry_becomes 1920x1080
  xdotool windowactivate --sync "$wid" 2>/dev/null
  xdotool key "$toggle"
  check "$toggle comes back to 960x720" geometry_becomes 960x720
done
check "the toggles are no keystrokes: it keeps running" kill -0 "$pid"
check "the icon is set" xprop -id "$wid" _NET_WM_ICON | grep -q "Icon ("
xdotool windowsize "$wid" 1200 600
check "resized to 1200x600" geometry_becomes 1200x600
sleep 0.3
expect_eq "black bars on the left" "$(brightest_in "$wid" 198x600+0+0)" 0
expect_eq "black bars on the right" "$(brightest_in "$wid" 198x600+1002+0)" 0
lit=$(brightest_in "$wid" 800x600+200+0)
check "the picture fills the middle 800 columns (brightest $lit)" test "$lit" -gt 100
# Minimised, nothing is drawn and it barely wakes; restored, the picture is drawn again.
xdotool windowminimize --sync "$wid"
sleep 0.5
read -r _ wakes _ < <(cpu_over 2 "$pid")
check "minimised: at most a few wake-ups a second ($wakes)" at_most "$wakes" 4
xdotool windowactivate --sync "$wid" 2>/dev/null
sleep 0.5
lit=$(brightest_in "$wid" 800x600+200+0)
check "restored: the picture is drawn again (brightest $lit)" test "$lit" -gt 100
stop; expect_eq "trails after resizing: exit code" $? 0

# Exact pixels: a 320x240 window drawn with the nearest filter keeps the last frame, which
# must equal the headless screenshot of the same frame with rows repeated as y * 200 / 240.
"$bin/xwindow" 320 240 >"$work/host" & host=$!
for _ in $(seq 40); do [ -s "$work/host" ] && break; sleep 0.05; done
id=$(cat "$work/host")
"$bin/plasma" --window-id="$id" --filter=nearest --steps=100 >/dev/null
expect_eq "plasma in an existing window: exit code" $? 0
"$bin/plasma" --display=none --steps=100 --screenshot="$work/frame.png" >/dev/null
rows=()
for y in $(seq 0 239); do rows+=('(' mpr:frame -crop "320x1+0+$((y * 200 / 240))" +repage ')'); done
convert "$work/frame.png" -define png:color-type=2 -write mpr:frame +delete "${rows[@]}" -append "$work/expected.png"
grab "$id" "$work/drawn.png"
expect_eq "scale 1, nearest: every colour exact" "$(pixels_differ "$work/expected.png" "$work/drawn.png")" 0

# As a screensaver hack: the window named by XSCREENSAVER_WINDOW, letterboxed, with no
# keyboard of its own (how SIGTERM ends a hack is in saver.sh).
xdotool windowsize "$id" 400 200
XSCREENSAVER_WINDOW=$(printf '0x%x' "$id") "$bin/trails" --seed=9 >/dev/null & pid=$!
sleep 1
expect_eq "XSCREENSAVER_WINDOW: bars left" "$(brightest_in "$id" 66x200+0+0)" 0
expect_eq "XSCREENSAVER_WINDOW: bars right" "$(brightest_in "$id" 66x200+334+0)" 0
lit=$(brightest_in "$id" 266x200+67+0)
check "XSCREENSAVER_WINDOW: trails are drawn (brightest $lit)" test "$lit" -gt 100
xdotool key --window "$id" space 2>/dev/null
sleep 0.2
check "a key is not the hack's to read" kill -0 "$pid"
stop
kill "$host"

# The root window: the moving picture, letterboxed to the screen.
"$bin/plasma" --root >/dev/null & pid=$!
sleep 1
moved=$(changes_within root 0.3)
check "--root: the picture moves ($moved pixels changed)" more_than "$moved" 100000
expect_eq "--root: bars" "$(brightest "$work/first.png" 238x1080+0+0)" 0
stop

# A picture of 1600 rows or more: the server repeats its runs of equal rows from the shared
# memory. On a 2560 x 1600 server of its own, stopped on the root window, the picture must be
# that of one of the last steps, drawn by the window's painter with every row.
start_x 2560x1600 || fail "a 2560 x 1600 X server starts"
end_at_exit "$x_pid"
DISPLAY=$x_display "$bin/plasma" --root --screenshot="$work/tall_end.png" >/dev/null & pid=$!
sleep 1.5
kill -STOP "$pid"
sleep 0.2
DISPLAY=$x_display import -window root "$work/tall.png"
kill -TERM "$pid"; kill -CONT "$pid"
wait_exit "$pid" 5
expect_eq "a tall picture: exit code" $? 0
last=0
for n in $(seq 200); do
  "$bin/plasma" --display=none --steps="$n" --screenshot="$work/step.png" >/dev/null
  cmp -s "$work/step.png" "$work/tall_end.png" && { last=$n; break; }
done
check "a tall picture: the last screenshot is a headless step's" test "$last" -gt 0
least=none
for step in $(seq "$last" -1 $((last > 4 ? last - 4 : 1))); do
  "$bin/plasma" --display=none --steps="$step" --screenshot="$work/step.png" >/dev/null
  "$bin/window_picture" "$work/step.png" 2560x1600 sharp "$work/painted.ppm"
  differ=$(pixels_differ "$work/painted.ppm" "$work/tall.png")
  if [ "$least" = none ] || more_than "$least" "$differ"; then least=$differ; fi
done
expect_eq "a tall picture (rows repeated by the server): the painter's picture of a step within 4 of the end, pixels unlike" "$least" 0

finish
