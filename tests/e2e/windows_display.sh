#!/usr/bin/env bash
# The Win32 window under Wine in an X server of its own: plasma.exe's window, F11 and Alt+Enter
# full screen and back, a key and the close button end it with the closing line; the
# screensavers: /s covers the screen with plasma and a key ends it (exit 0), /p draws inside
# another program's window and ends when that window goes away, and the speed typed into /c's
# dialog is the one /s runs trails at.
# usage: windows_display.sh WINDOWS_BUILD LINUX_BUILD GOLDEN_DIR
source "$(dirname "$0")/lib.sh"
win=$1 linux=$2 golden=$3
# A prefix of its own: Wine's desktop process starts on the X display of the prefix's first
# program with windows, which must be this script's server, not wherever another test ran.
export WINEPREFIX=$(cd "$win" && pwd)/wine-x
wine_run() { "$(dirname "$0")/windows_wine.sh" "$@"; }
out=$(wine_run "$win/plasma.exe" --version 2>&1); rc=$?
[ "$rc" -eq 77 ] && { echo "$out"; exit 77; }
own_x 640x480

# plasma.exe in a window of its own.
window_size() { xdotool getwindowgeometry "$wid" 2>/dev/null | sed -nE 's/.*Geometry: ([0-9]+x[0-9]+).*/\1/p'; }
start_plasma() {
  wine_run "$win/plasma.exe" --scale=1 "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  end_at_exit "$pid"
  wid=
  wait_for 'wid=$(xdotool search --name "^plasma$" 2>/dev/null | head -n 1); [ -n "$wid" ]' 20
}
start_plasma
check "plasma.exe opens its window" test -n "$wid"
xdotool windowfocus --sync "$wid" 2>/dev/null
check "the window shows a moving picture" wait_for '[ "$(import -window "$wid" png:- 2>/dev/null | convert - -format %k info:)" -gt 30 ]' 10
windowed=$(window_size)
check "the window is smaller than the screen ($windowed)" bash -c "[ -n '$windowed' ] && [ '$windowed' != 640x480 ]"
xdotool key F11
check "F11: full screen" wait_for '[ "$(window_size)" = 640x480 ]' 10
xdotool key F11
check "F11 again: the window as it was" wait_for '[ "$(window_size)" = "$windowed" ]' 10
xdotool key alt+Return
check "Alt+Enter: full screen" wait_for '[ "$(window_size)" = 640x480 ]' 10
xdotool key space
wait_exit "$pid" 10; rc=$?
expect_eq "a key ends plasma.exe with exit 0" "$rc" 0
expect_eq "a key: the closing line" "$(tr -d '\r' <"$work/out")" "${closing[plasma]}"
start_plasma
"$linux/xclose" "$wid"
wait_exit "$pid" 10; rc=$?
expect_eq "the close button ends plasma.exe with exit 0" "$rc" 0
expect_eq "the close button: the closing line" "$(tr -d '\r' <"$work/out")" "${closing[plasma]}"

# /s: plasma over the whole screen, with the nearest filter stored for it: every pixel shows
# the colour of its source pixel's palette index (plasma's indices never change), and a key ends it.
wine_run reg add 'HKCU\Software\vga-effects\plasma' /v Filter /t REG_SZ /d nearest /f >/dev/null 2>&1
wine_run "$win/plasma.scr" /s >"$work/s.out" 2>&1 &
saver=$!
end_at_exit "$saver"
colours() { import -window root "$work/screen.png" 2>/dev/null && convert "$work/screen.png" -format %k info:; }
check "/s shows a moving picture" wait_for '[ "$(colours 2>/dev/null || echo 0)" -gt 30 ]' 20
convert "$work/screen.png" rgb:"$work/screen.rgb"
read -r agreeing distinct < <("$(dirname "$0")/windows_picture_match.py" "$golden/plasma-3.png" "$work/screen.rgb" 640 480)
check "/s shows plasma's picture over the whole screen ($agreeing of the pixels, $distinct colours)" \
  bash -c "[ ${agreeing/./} -ge 9800 ] && [ $distinct -ge 30 ]"
xdotool key space
wait_exit "$saver" 10; rc=$?
expect_eq "/s ends on a key with exit 0" "$rc" 0

# The pointer: a move of 20 pixels ends /s, and so does a click. (Wine reports no pointer move
# of a few pixels over the hidden pointer, so the slack below that is not seen here.)
start_saver() {
  wine_run "$win/plasma.scr" /s >/dev/null 2>&1 &
  saver=$!
  end_at_exit "$saver"
  wait_for '[ "$(colours 2>/dev/null || echo 0)" -gt 30 ]' 20
}
start_saver
xdotool mousemove 300 200
wait_exit "$saver" 10; rc=$?
expect_eq "/s ends on a move of the pointer with exit 0" "$rc" 0
start_saver
xdotool click 1
wait_exit "$saver" 10; rc=$?
expect_eq "/s ends on a click with exit 0" "$rc" 0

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
