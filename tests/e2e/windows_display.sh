#!/usr/bin/env bash
# The screensavers under Wine in an X server of their own: /s covers the screen with plasma
# and a key ends it (exit 0); /p draws inside another program's window and ends when that
# window goes away; the speed typed into /c's dialog is the one /s runs trails at.
# usage: windows_saver.sh WINDOWS_BUILD LINUX_BUILD
source "$(dirname "$0")/lib.sh"
win=$1 linux=$2
# A prefix of its own: Wine's desktop process starts on the X display of the prefix's first
# program with windows, which must be this script's server, not wherever another test ran.
export WINEPREFIX=$(cd "$win" && pwd)/wine-x
wine_run() { "$(dirname "$0")/windows_wine.sh" "$@"; }
out=$(wine_run "$win/plasma.exe" --version 2>&1); rc=$?
[ "$rc" -eq 77 ] && { echo "$out"; exit 77; }
own_x 640x480

# /s: plasma over the whole screen, many colours and no black corner of the picture; a key ends it.
wine_run "$win/plasma.scr" /s >"$work/s.out" 2>&1 &
saver=$!
end_at_exit "$saver"
colours() { import -window root "$work/screen.png" 2>/dev/null && convert "$work/screen.png" -format %k info:; }
check "/s shows plasma over the screen" wait_for '[ "$(colours 2>/dev/null || echo 0)" -gt 100 ]' 20
check "/s fills the screen's width" test "$(convert "$work/screen.png" -crop 1x1+2+240 -format '%[fx:int(255*maxima)]' info:)" -gt 0
xdotool key space
wait_exit "$saver" 10; rc=$?
expect_eq "/s ends on a key with exit 0" "$rc" 0

# /p: inside a window of another program, until that window goes away.
wine_run "$win/windows_parent.exe" 6000 >"$work/parent" 2>/dev/null &
parent=$!
end_at_exit "$parent"
check "the test program made its window" wait_for '[ -s "$work/parent" ]' 20
handle=$(tr -d '\r\n' <"$work/parent")
wine_run "$win/plasma.scr" /p "$handle" >/dev/null 2>&1 &
preview=$!
end_at_exit "$preview"
sleep 1
check "/p runs while its parent is there" kill -0 "$preview"
wait_exit "$parent" 20
wait_exit "$preview" 10; rc=$?
expect_eq "/p ends with exit 0 when its parent goes away" "$rc" 0

# The settings dialog stores the speed typed into it (it starts with the speed selected, and
# Return is OK); trails' recording from /s then equals the Linux one at that speed.
wine_run reg delete 'HKCU\Software\vga-effects\trails' /f >/dev/null 2>&1
wine_run "$win/trails.scr" /c >/dev/null 2>&1 &
dialog=$!
end_at_exit "$dialog"
check "/c shows the settings dialog" wait_for 'wid=$(xdotool search --name "trails settings" 2>/dev/null | head -n 1); [ -n "$wid" ]' 20
xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool type --delay 50 500
xdotool key Return
wait_exit "$dialog" 10; rc=$?
expect_eq "the settings dialog ends on OK with exit 0" "$rc" 0
VGA_EFFECTS_TEST_SAVER_OPTIONS="--seed=3 --steps=1500 --record=Z:$work/saver.gif" wine_run "$win/trails.scr" /s \
  >/dev/null 2>&1
"$linux/trails" --display=none --seed=3 --steps=1500 --speed=500 --record="$work/linux.gif" >/dev/null 2>&1
check "/s runs trails at the stored speed" cmp -s "$work/saver.gif" "$work/linux.gif"
finish
