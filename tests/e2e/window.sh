#!/usr/bin/env bash
# The programs in a real window, under the X server that xvfb-run provides.
# usage: xvfb-run -a -s '-screen 0 1920x1080x24' window.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$1
closing="Plasma: a still sine field set in motion by palette rotation."

start_plasma() { start_window plasma "$@"; }

# mean CHANNEL FILE: the channel's mean over the picture, 0-100.
mean() { convert "$2" -format "%[fx:int(100*mean.$1)]" info:; }

# A key press ends it; the picture is blue and moving.
check "window opens" start_plasma
expect_match "window size" "$(xdotool getwindowgeometry "$wid")" "Geometry: 960x720"
check "an X11 window drawn from memory never loads SDL" bash -c "! grep -q libSDL2 /proc/$pid/maps"
sleep 0.5
import -window "$wid" "$work/a.png"
sleep 0.3
import -window "$wid" "$work/b.png"
blue=$(mean b "$work/a.png") red=$(mean r "$work/a.png") green=$(mean g "$work/a.png")
check "the picture is blue (blue $blue, red $red, green $green)" test "$blue" -ge 15 -a "$red" -eq 0 -a "$green" -eq 0
moved=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)
check "the bands move ($moved pixels changed)" test "${moved%% *}" -gt 10000
xdotool key --window "$wid" shift 2>/dev/null  # the release may find the window gone
sleep 0.3
check "a modifier alone is no keystroke" kill -0 "$pid"
xdotool key --window "$wid" space 2>/dev/null  # the release may find the window gone
wait_exit "$pid" 2; rc=$?
expect_eq "key exit code" "$rc" 0
expect_eq "key closing line" "$(cat "$work/out")" "$closing"

# The close button.
check "window opens again" start_plasma
"$bin/xclose" "$wid"
wait_exit "$pid" 2; rc=$?
expect_eq "close request exit code" "$rc" 0
expect_eq "close request closing line" "$(cat "$work/out")" "$closing"

# The stop signals end it as a key does.
for signal in INT TERM HUP; do
  check "window opens for SIG$signal" start_plasma
  kill -s "$signal" "$pid"
  wait_exit "$pid" 2; rc=$?
  expect_eq "SIG$signal exit code" "$rc" 0
  expect_eq "SIG$signal closing line" "$(cat "$work/out")" "$closing"
done

# --scale sets the first size.
check "scaled window opens" start_plasma --scale=1
expect_match "scale 1 size" "$(xdotool getwindowgeometry "$wid")" "Geometry: 320x240"
kill -TERM "$pid"; wait_exit "$pid" 2 >/dev/null

# Trails: lit trails build up, and a key ends it.
check "trails window opens" start_window trails --seed=42
sleep 1.5
import -window "$wid" "$work/t.png"
lit=$(convert "$work/t.png" -colorspace gray -threshold 20% -format "%[fx:int(100000*mean)]" info:)
check "trails are lit ($lit / 100000 of the window)" test "$lit" -gt 500
xdotool key --window "$wid" Return 2>/dev/null  # the release may find the window gone
wait_exit "$pid" 2; rc=$?
expect_eq "trails key exit code" "$rc" 0
expect_eq "trails closing line" "$(cat "$work/out")" "Trails: glowing brush trails on paths of sines and cosines."

finish
