#!/usr/bin/env bash
# vga-effects-xscreensaver, as make install puts it: a table of ~/.xscreensaver files and
# what the command makes of each (every other byte kept, a second run changes nothing); then
# on a new file from the daemon's own defaults, the real settings tool lists and selects
# Plasma and Trails, and the real daemon runs the plasma entry. The tool and the daemon are
# skipped with one line where they are missing; the daemon runs as nobody when run as root.
# usage: xscreensaver_list.sh SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/lib.sh"
src=$1 build=$2
make -s -C "$src" install BUILD="$build" DESTDIR="$work/root" PREFIX=/usr >"$work/install.log" 2>&1
expect_eq "make install: exit code ($(tail -n 2 "$work/install.log"))" "$?" 0
bin=$work/root/usr/bin
command=$bin/vga-effects-xscreensaver

# The daemon's defaults for the rows without a list of their own.
printf '*programs:\tmaze -root \\n\\\n\t\tqix -root \\n\n*lock: False\n' >"$work/app-defaults"
# name | the file before (printf format, "absent" for none) | after: PLASMA and TRAILS stand for our lines
# shellcheck disable=SC2059  # the cells are printf formats
while IFS='|' read -r name before after; do
  file=$work/case/.xscreensaver
  rm -rf "$work/case"; mkdir -p "$work/case"
  [ "$before" = absent ] || printf "$before" >"$file"
  printf "$after" | sed "s|PLASMA|\t\t\t\t$bin/plasma --root\t\t\t    \\\\n|; s|TRAILS|\t\t\t\t$bin/trails --root\t\t\t    \\\\n|" >"$work/expected"
  XSCREENSAVER_APP_DEFAULTS=$work/app-defaults HOME=$work/case "$command" >"$work/out" 2>&1
  expect_eq "$name: exit code ($(cat "$work/out"))" "$?" 0
  check "$name: the file as expected" cmp "$file" "$work/expected"
  cp "$file" "$work/first"
  XSCREENSAVER_APP_DEFAULTS=$work/app-defaults HOME=$work/case "$command" >"$work/out" 2>&1
  expect_eq "$name: again, it says so" "$(cat "$work/out")" "vga-effects-xscreensaver: plasma and trails are already in $file"
  check "$name: again, not a byte changed" cmp "$file" "$work/first"
done <<'TABLE'
a list ending in \n|mode: one\nprograms:\t\\\n\t\tmaze -root \\n\\\n- GL:\t"Sproingies" sproingies -root  \\n\n\nlock: False\n|mode: one\nprograms:\t\\\n\t\tmaze -root \\n\\\n- GL:\t"Sproingies" sproingies -root  \\n\\\nPLASMA\\\nTRAILS\n\nlock: False\n
a last entry without \n, no newline at the end|programs: maze -root\nmode: one|programs: maze -root\\n\\\nPLASMA\\\nTRAILS\nmode: one
the list last, no newline at the end|programs: maze -root \\n|programs: maze -root \\n\\\nPLASMA\\\nTRAILS
an empty list|programs:\nmode: one\n|programs:\\\nPLASMA\\\nTRAILS\nmode: one\n
plasma there, disabled|programs: - "Plasma" /usr/games/plasma --root \\n\n|programs: - "Plasma" /usr/games/plasma --root \\n\\\nTRAILS\n
both there by name|programs: plasma --root \\n\\\n  GL: trails --root \\n\n|programs: plasma --root \\n\\\n  GL: trails --root \\n\n
both there, named, with visuals|programs: GL: "My plasma" plasma \\n\\\n- "Trails" default: trails --root \\n\n|programs: GL: "My plasma" plasma \\n\\\n- "Trails" default: trails --root \\n\n
a name that only contains plasma|programs: xplasma -root \\n\n|programs: xplasma -root \\n\\\nPLASMA\\\nTRAILS\n
no list: the defaults' list|mode: one\n|mode: one\n\nprograms:\tmaze -root \\n\\\n\t\tqix -root \\n\\\nPLASMA\\\nTRAILS\n
no file: the defaults' list|absent|# XScreenSaver Preferences File\n\nprograms:\tmaze -root \\n\\\n\t\tqix -root \\n\\\nPLASMA\\\nTRAILS\n
TABLE
HOME=$work/case "$command" --bogus >/dev/null 2>&1
expect_eq "an unknown option: exit code" "$?" 2
rm -rf "$work/case"; mkdir -p "$work/case"
XSCREENSAVER_APP_DEFAULTS=$work/app-defaults HOME=$work/case "$command" >/dev/null
expect_eq "a new file is its owner's alone" "$(stat -c %a "$work/case/.xscreensaver")" 600

# The real thing: a new user's file made from the daemon's own defaults.
home=$work/home
mkdir -p "$home"
HOME=$home "$command" >/dev/null
expect_eq "a new user's file: exit code" "$?" 0
entries=$(awk '/^programs:/,/[^\\]$/' "$home/.xscreensaver" | grep -c '\\n\\\?$')
more_than "$entries" 2 || fail "the new user's list holds the daemon's defaults too ($entries entries)"
# Our entries are the last two of the list: the settings tool selects each by its place.
own_x 1280x720
if command -v xscreensaver-settings >/dev/null; then
  for program in plasma trails; do
    index=$((entries - 2)); [ "$program" = trails ] && index=$((entries - 1))
    mkdir -p "$work/tool-home"
    { cat "$home/.xscreensaver"; printf 'mode: one\nselected: %d\n' "$index"; } >"$work/tool-home/.xscreensaver"
    HOME=$work/tool-home xscreensaver-settings >"$work/tool.log" 2>&1 &
    tool=$!
    end_at_exit "$tool"
    label=${program^}
    check "the settings tool selects $label" find_window "XScreenSaver: $label Settings" 15 >/dev/null
    sleep 0.5
    grab root "$work/settings-$program.png"
    kill "$tool"; wait_exit "$tool" 5 >/dev/null
  done
else
  echo "skipped: the settings tool (xscreensaver-settings) is not installed"
fi

# The daemon runs the plasma entry, as nobody when we are root (it will not run hacks as root).
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 && as_user=(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups)
fi
if ! command -v xscreensaver >/dev/null || ! command -v xscreensaver-command >/dev/null; then
  echo "skipped: the daemon (xscreensaver) is not installed"
elif [ "$(id -u)" -eq 0 ] && [ ${#as_user[@]} -eq 0 ]; then
  echo "skipped: the daemon will not run as root, and there is no setpriv or nobody"
else
  printf 'mode: one\nselected: %d\nlock: False\nfade: False\nunfade: False\nsplash: False\n' $((entries - 2)) >>"$home/.xscreensaver"
  chmod 755 "$work" "$work/root"
  [ ${#as_user[@]} -eq 0 ] || chown -R nobody "$home"
  run_as() { env HOME="$home" XAUTHORITY=/dev/null PATH=/usr/bin:/bin "${as_user[@]}" "$@"; }
  run_as xscreensaver --no-splash --log "$home/log" >"$home/daemon.out" 2>&1 &
  end_at_exit $!
  saver_command() { run_as timeout 5 xscreensaver-command "$@" >>"$home/command.out" 2>&1; }
  wait_for 'xwininfo -root -children 2>/dev/null | grep -q "XScreenSaver Daemon"' 30
  wait_for 'saver_command -version' 10 || fail "the daemon answers: $(cat "$home/command.out")"
  saver_command -activate
  check "the daemon runs the added entry" wait_for "grep -q 'forked \"$bin/plasma --root\"' '$home/log'" 10
  sleep 1.5
  moved=$(changes_within root 0.3)
  cp "$work/first.png" "$work/daemon-plasma.png"
  check "the screen shows the moving picture ($moved pixels moved)" more_than "$moved" 100000
  saver_command -deactivate
fi
[ -z "${XSCREENSAVER_LIST_SHOTS:-}" ] || cp "$work"/*.png "$XSCREENSAVER_LIST_SHOTS"
finish
