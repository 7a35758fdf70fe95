#!/usr/bin/env bash
# The desktop's files: the screensaver settings descriptions (well-formed, and kept to the
# structure that the daemon's own files share), the application menu entries, and icons
# that the programs' own pictures still make.
# usage: desktop.sh SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/lib.sh"
src=$1 build=$2
checker=$src/scripts/check_saver_config.sh
shipped=/usr/share/xscreensaver/config

for program in plasma trails; do
  xml=$src/desktop/$program.xml
  check "$program.xml is well-formed" xmllint --noout "$xml"
  check "$program.xml keeps the structure" "$checker" "$xml"
  expect_eq "$program.xml names the program" "$(xmllint --xpath 'string(/screensaver/@name)' "$xml")" "$program"
  expect_eq "$program.xml always passes --root" "$(xmllint --xpath 'string(/screensaver/command/@arg)' "$xml")" --root
  # Every setting is one the program takes: with no display, a command line it accepts ends
  # in exit 1 (no display), one it refuses in exit 2. Sliders at both ends and the default.
  settings=$(xmllint --xpath '//option/@arg-set | //boolean/@arg-set | //boolean/@arg-unset' "$xml" 2>/dev/null |
             sed -E 's/^ *arg-(set|unset)="([^"]*)"$/\2/')
  for n in $(seq "$(xmllint --xpath 'count(//number)' "$xml")"); do
    for end in low default high; do
      value=$(xmllint --xpath "string((//number)[$n]/@$end)" "$xml")
      settings+=$'\n'$(xmllint --xpath "string((//number)[$n]/@arg)" "$xml" | sed "s/%/$value/")
    done
  done
  while read -r setting; do
    [ -n "$setting" ] || continue
    # shellcheck disable=SC2086  # the setting is split into words as the daemon does
    env -u DISPLAY -u WAYLAND_DISPLAY "$build/$program" --root $setting >/dev/null 2>"$work/err"
    code=$?
    expect_eq "$program takes the setting '$setting' ($(cat "$work/err"))" "$code" 1
  done <<<"$settings"

  entry=$src/desktop/$program.desktop
  expect_eq "$program.desktop is valid" "$(desktop-file-validate "$entry" 2>&1; echo "exit $?")" "exit 0"
  expect_eq "$program.desktop runs the program" "$(sed -n 's/^Exec=//p' "$entry")" "$program"
  expect_eq "$program.desktop names its icon" "$(sed -n 's/^Icon=//p' "$entry")" "$program"

  # The screensaver frontends' entry: the hack by its link, as every entry they list names it.
  saver=$src/desktop/screensavers/$program.desktop
  verdict=$(desktop-file-validate "$saver" 2>&1)
  expect_eq "screensavers/$program.desktop is valid (hints aside)" "$?:$(grep -v ': hint: ' <<<"$verdict")" "0:"
  while IFS='|' read -r key value; do
    expect_eq "screensavers/$program.desktop: $key" "$(sed -n "s/^$key=//p" "$saver")" "$value"
  done <<TABLE
Exec|/usr/libexec/xscreensaver/$program --root
TryExec|/usr/libexec/xscreensaver/$program
Categories|Screensaver;
Type|Application
TABLE
done
expect_eq "trails: no seed setting (each activation differs)" "$(grep -c -- --seed "$src/desktop/trails.xml")" 0
# Above about 30 000 iterations a second the picture flashes: the slider keeps well below.
expect_eq "trails: the speed slider stops at 10000" \
  "$(xmllint --xpath 'string(//number[@id="speed"]/@high)' "$src/desktop/trails.xml")" 10000

# The checker accepts every description the daemon ships, and turns down each kind of fault.
if compgen -G "$shipped/*.xml" >/dev/null; then
  check "the checker accepts all $(ls "$shipped"/*.xml | wc -l) shipped descriptions" "$checker" "$shipped"/*.xml
else
  echo "skipped: no shipped descriptions in $shipped (xscreensaver-data)"
fi
# fault | sed script that makes it from trails.xml | the checker's line
while IFS='|' read -r fault script line; do
  sed -e "$script" "$src/desktop/trails.xml" >"$work/broken.xml"
  out=$("$checker" "$work/broken.xml")
  code=$?
  expect_eq "$fault: exit code" "$code" 1
  expect_eq "$fault: the checker says" "${out#"$work/broken.xml: "}" "$line"
done <<'TABLE'
another root|s/<screensaver /<saver /;s/<\/screensaver>/<\/saver>/|the root element must be <screensaver>
no name|s/ name="trails"//|the root element needs a name
no label|s/ _label="Trails"//|the root element needs a _label
no command|/<command/d|it needs a <command> with an arg, and none without one
a command without arg|s/<command arg="--root"\/>/<command\/>/|it needs a <command> with an arg, and none without one
a slider without %|s/--speed %/--speed/|each <number> needs % in its arg
default above high|s/default="2500"/default="30000"/|each <number> needs low <= default <= high
default below low|s/default="2500"/default="100"/|each <number> needs low <= default <= high
no default|s/ default="2500"//|each <number> needs low <= default <= high
not XML|s/<\/screensaver>//|not readable as XML (xmllint --noout says why)
TABLE

# The icons are the programs' own pictures: made again, every pixel is the same.
"$src/scripts/make_icons.sh" "$build" "$work/icons"
for size in 48 128 256; do
  for program in plasma trails; do
    icon=${size}x$size/apps/$program.png
    expect_eq "$icon size" "$(identify -format '%wx%h' "$src/desktop/icons/$icon")" "${size}x$size"
    expect_eq "$icon is made by $program" \
      "$(pixels_differ "$src/desktop/icons/$icon" "$work/icons/$icon")" 0
  done
done
finish
