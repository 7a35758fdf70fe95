#!/usr/bin/env bash
# The programs in a real window, on an X server of the script's own: its size, the moving
# picture read back, what is no keystroke, and trails. Every way out is in exits.sh.
# usage: window.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$1
own_x

# mean CHANNEL FILE: the channel's mean over the picture, 0-100.
mean() { convert "$2" -format "%[fx:int(100*mean.$1)]" info:; }

# The picture is blue and moving; a modifier alone does not end it.
check "window opens" start_window plasma
expect_match "window size" "$(xdotool getwindowgeometry "$wid")" "Geometry: 960x720"
sleep 0.5
moved=$(changes_within "$wid" 0.3)
blue=$(mean b "$work/first.png") red=$(mean r "$work/first.png") green=$(mean g "$work/first.png")
check "the picture is blue (blue $blue, red $red, green $green)" test "$blue" -ge 15 -a "$red" -eq 0 -a "$green" -eq 0
check "the bands move ($moved pixels changed)" more_than "$moved" 10000
xdotool key --window "$wid" shift 2>/dev/null  # the release may find the window gone
sleep 0.3
check "a modifier alone is no keystroke" kill -0 "$pid"
stop_cleanly "after a modifier" "$pid" 2

# --scale sets the first size.
check "scaled window opens" start_window plasma --scale=1
expect_match "scale 1 size" "$(xdotool getwindowgeometry "$wid")" "Geometry: 320x240"
kill -TERM "$pid"; wait_exit "$pid" 2 >/dev/null

# Trails: lit trails build up, and Return is a key that ends it.
check "trails window opens" start_window trails --seed=42
sleep 1.5
grab "$wid" "$work/t.png"
lit=$(convert "$work/t.png" -colorspace gray -threshold 20% -format "%[fx:int(100000*mean)]" info:)
check "trails are lit ($lit / 100000 of the window)" test "$lit" -gt 500
xdotool key --window "$wid" Return 2>/dev/null  # the release may find the window gone
wait_exit "$pid" 2; rc=$?
expect_eq "trails key exit code" "$rc" 0
expect_eq "trails closing line" "$(cat "$work/out")" "${closing[trails]}"

finish
