#!/usr/bin/env bash
# As a screensaver's hack: which window each spelling of the command line draws into, a bad
# XSCREENSAVER_WINDOW, and the desktop's background after --root. No window manager, so
# windows stay where they are put.
# usage: xvfb-run -a -s '-screen 0 1920x1080x24' saver.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$1
hosts=()
trap 'kill "${hosts[@]}" 2>/dev/null; rm -rf "$work"' EXIT

# open_host X Y: a plain 400x300 window at X,Y standing for a saver's window; sets host_id.
open_host() {
  "$bin/xwindow" 400 300 >"$work/host" &
  hosts+=($!)
  wait_for '[ -s "$work/host" ]' 5
  host_id=$(printf '0x%x' "$(cat "$work/host")")
  : >"$work/host"
  xdotool windowmove --sync "$host_id" "$1" "$2"
}
# changed_pixels WINDOW: how many pixels of the window change within 0.4 s.
changed_pixels() {
  import -window "$1" "$work/first.png" && sleep 0.4 && import -window "$1" "$work/second.png" &&
    compare -metric AE "$work/first.png" "$work/second.png" null: 2>&1 | cut -d' ' -f1
}
# root_part FILE: the part of the screen that no host window covers.
root_part() { import -window root -crop 1000x600+900+400 +repage "$1"; }
# The idle window changes not at all, so a few hundred pixels tell drawing from none.
moving() { awk -v changed="$1" 'BEGIN { exit !(changed > 100) }'; }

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
  moved=$(changed_pixels "$target")
  check "$row: draws into the $into window ($moved pixels moved)" moving "$moved"
  still=$(changed_pixels "$idle")
  expect_eq "$row: leaves the other window alone" "$still" 0
  root_part "$work/now.png"
  expect_eq "$row: leaves the desktop alone" "$(compare -metric AE "$work/desktop.png" "$work/now.png" null: 2>&1)" 0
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
drawn=$(compare -metric AE "$work/desktop.png" "$work/drawn.png" null: 2>&1 | cut -d' ' -f1)
check "--root: draws on the desktop ($drawn pixels)" moving "$drawn"
stop_cleanly "--root" "$pid" 3
root_part "$work/after.png"
expect_eq "--root: the desktop's background is back" "$(compare -metric AE "$work/desktop.png" "$work/after.png" null: 2>&1)" 0

finish
