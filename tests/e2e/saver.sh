#!/usr/bin/env bash
# As a screensaver's hack: which window each spelling of the command line draws into, a bad
# XSCREENSAVER_WINDOW, and the desktop's background after --root. No window manager, so
# windows stay where they are put; an X server of the script's own.
# usage: saver.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$1
own_x

# open_host X Y: a plain 400x300 window at X,Y standing for a saver's window; sets host_id.
open_host() {
  "$bin/xwindow" 400 300 >"$work/host" &
  end_at_exit $!
  wait_for '[ -s "$work/host" ]' 5
  host_id=$(printf '0x%x' "$(cat "$work/host")")
  : >"$work/host"
  xdotool windowmove --sync "$host_id" "$1" "$2"
}
# root_part FILE: the part of the screen that no host window covers.
root_part() { grab root "$1" 1000x600+900+400; }
# The idle window changes not at all, so a few hundred pixels tell drawing from none.
moving() { more_than "$1" 100; }

open_host 0 0; saver=$host_id
open_host 500 0; other=$host_id
root_part "$work/desktop.png"

# environment | command line | the window drawn into (saver, other)
rows=(
  "XSCREENSAVER_WINDOW=$saver|plasma --root|saver"
  "XSCREENSAVER_WINDOW=$saver|trails --seed=9 -root|saver"
  "XSCREENSAVER_WINDOW=$saver|plasma|saver"
  "|trails --seed=9 --root --window-id $other|other"
  "|plasma -root -window-id $other|other"
  "XSCREENSAVER_WINDOW=$saver|trails --seed=9 --root --window-id=$other|other"
  "XSCREENSAVER_WINDOW=$saver|plasma -root -window-id $other|other"
)
for row in "${rows[@]}"; do
  IFS='|' read -r environment command into <<<"$row"
  target=$saver; idle=$other
  [ "$into" == other ] && { target=$other; idle=$saver; }
  # shellcheck disable=SC2086 # the command line is split as a daemon splits it
  env $environment "$bin/"$command >"$work/out" 2>"$work/err" &
  pid=$!
  sleep 1.2
  moved=$(changes_within "$target" 0.4)
  check "$row: draws into the $into window ($moved pixels moved)" moving "$moved"
  still=$(changes_within "$idle" 0.4)
  expect_eq "$row: leaves the other window alone" "$still" 0
  root_part "$work/now.png"
  expect_eq "$row: leaves the desktop alone" "$(pixels_differ "$work/desktop.png" "$work/now.png")" 0
  stop_cleanly "$row" "$pid" 3
done

# A daemon's window id that is no id: one line and exit 1, and no window of its own.
for value in bogus 0 0x 12g; do
  XSCREENSAVER_WINDOW=$value timeout 10 "$bin/plasma" --root >"$work/out" 2>"$work/err"
  expect_eq "XSCREENSAVER_WINDOW=$value: exit code" $? 1
  expect_eq "XSCREENSAVER_WINDOW=$value: the one line" "$(cat "$work/err")" \
    "plasma: XSCREENSAVER_WINDOW: '$value' is not a window id (decimal or 0x hex, not 0)"
done
XSCREENSAVER_WINDOW=bogus "$bin/trails" >/dev/null 2>&1 & pid=$!
sleep 0.5
expect_eq "XSCREENSAVER_WINDOW=bogus: no window of its own" "$(xdotool search --name '^trails$' 2>/dev/null)" ""
wait_exit "$pid" 3
expect_eq "XSCREENSAVER_WINDOW=bogus without --root: exit code" $? 1

# --root without a daemon: the real root, whose own background is back once it ends.
"$bin/plasma" --root >"$work/out" 2>"$work/err" & pid=$!
sleep 1.2
root_part "$work/drawn.png"
drawn=$(pixels_differ "$work/desktop.png" "$work/drawn.png")
check "--root: draws on the desktop ($drawn pixels)" moving "$drawn"
stop_cleanly "--root" "$pid" 3
root_part "$work/after.png"
expect_eq "--root: the desktop's background is back" "$(pixels_differ "$work/desktop.png" "$work/after.png")" 0

finish
