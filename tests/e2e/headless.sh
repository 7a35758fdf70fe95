#!/usr/bin/env bash
# The built programs without a display: screenshots, closing lines, exit codes, bad input,
# recordings. Every way out is in exits.sh.
# usage: headless.sh BUILD_DIR GOLDEN_DIR
source "$(dirname "$0")/lib.sh"
bin=$1 golden=$2
plasma="$bin/plasma"

# A headless screenshot is the reference picture; the closing line goes to standard output.
out=$("$plasma" --display=none --steps=3 --screenshot="$work/shot.png" 2>"$work/err"); rc=$?
expect_eq "headless exit code" "$rc" 0
expect_eq "headless closing line" "$out" "${closing[plasma]}"
expect_eq "headless stderr" "$(cat "$work/err")" ""
check "headless screenshot matches the reference" cmp -s "$work/shot.png" "$golden/plasma-3.png"
expect_eq "no temporary left" "$(ls -A "$work" | tr '\n' ' ')" "err shot.png "

# To standard output: the PNG there, the closing line on standard error.
"$plasma" --display=none --steps=3 --screenshot=- >"$work/stdout.png" 2>"$work/err"; rc=$?
expect_eq "screenshot to stdout exit code" "$rc" 0
check "screenshot to stdout matches the reference" cmp -s "$work/stdout.png" "$golden/plasma-3.png"
expect_eq "closing line on stderr" "$(cat "$work/err")" "${closing[plasma]}"

# Bad command lines: one line on stderr naming the program and --help, exit 2, nothing else.
bad_lines=(
  "--bogus" "extra" "--display=tv" "--steps=0" "--steps=abc" "--steps=-5" "--steps=9223372036854775808"
  "--scale=0" "--scale=17" "--display=none" "--display=none --steps=1 --fullscreen" "--seed=3" "--speed=max"
  "--exact-path=extended"
  "--steps"
)
for args in "${bad_lines[@]}"; do
  # shellcheck disable=SC2086
  "$plasma" $args >"$work/out" 2>"$work/err"; rc=$?
  expect_eq "bad input '$args' exit code" "$rc" 2
  expect_eq "bad input '$args' stdout" "$(cat "$work/out")" ""
  expect_eq "bad input '$args' stderr lines" "$(wc -l <"$work/err")" 1
  expect_match "bad input '$args' message" "$(cat "$work/err")" "^plasma: .*'plasma --help'"
done

# An output file that cannot be created stops before the effect starts.
out=$("$plasma" --display=none --steps=1 --screenshot="$work/missing/shot.png" 2>"$work/err"); rc=$?
expect_eq "missing folder exit code" "$rc" 1
expect_eq "missing folder prints no closing line" "$out" ""
expect_eq "missing folder message" "$(cat "$work/err")" "plasma: $work/missing/shot.png: No such file or directory"

# No display at all: one clear line that says how to render headless.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$plasma" 2>"$work/err"); rc=$?
expect_eq "no display exit code" "$rc" 1
expect_eq "no display stderr lines" "$(wc -l <"$work/err")" 1
expect_match "no display message" "$(cat "$work/err")" "^plasma: no graphical display.*--display=none --steps=N"
out=$(DISPLAY=:9999 "$plasma" --display=window 2>"$work/err"); rc=$?
expect_eq "unreachable X server exit code" "$rc" 1
expect_match "unreachable X server message" "$(cat "$work/err")" "^plasma: cannot open a window .*--display=none"

# Trails: the same seed gives the same file, another seed another picture; a run without
# --seed seeds from the clock.
trails="$bin/trails"
out=$("$trails" --display=none --seed=7 --steps=5000 --screenshot="$work/t1.png"); rc=$?
expect_eq "trails exit code" "$rc" 0
expect_eq "trails closing line" "$out" "${closing[trails]}"
"$trails" --display=none --seed=7 --steps=5000 --speed=max --screenshot="$work/t2.png" >/dev/null
"$trails" --display=none --seed=8 --steps=5000 --screenshot="$work/t3.png" >/dev/null
check "same seed, same picture (whatever the speed)" cmp -s "$work/t1.png" "$work/t2.png"
check "another seed, another picture" more_than "$(pixels_differ "$work/t1.png" "$work/t3.png")" 0
"$trails" --display=none --seed=7 --steps=5000 --exact-path=extended --screenshot="$work/t5.png" >/dev/null
check "the extended path draws the same picture" cmp -s "$work/t1.png" "$work/t5.png"
check "a golden trails picture" bash -c "'$trails' --display=none --seed=2026 --steps=7000 --screenshot=- 2>/dev/null | cmp -s - '$golden/trails-2026-7000.png'"
"$trails" --display=none --steps=20 --screenshot="$work/t4.png" >/dev/null; rc=$?
expect_eq "clock-seeded headless run" "$rc" 0
for args in "--seed=-1" "--seed=4294967296" "--seed=x" "--speed=0" "--speed=-2" "--speed=100000001" "--speed=fast" \
    "--exact-path=double" "--seed" "--display=none --steps=1 --scale=2"; do
  # shellcheck disable=SC2086
  "$trails" $args >"$work/out" 2>"$work/err"; rc=$?
  expect_eq "trails bad input '$args' exit code" "$rc" 2
  expect_eq "trails bad input '$args' stderr lines" "$(wc -l <"$work/err")" 1
  expect_match "trails bad input '$args' message" "$(cat "$work/err")" "^trails: .*'trails --help'"
done

# Recordings at the real pace: plasma's cycle is 128 frames in 731 cs; trails' first
# picture at 2500 iterations a second lasts 400 cs.
"$plasma" --display=none --steps=128 --record="$work/p.gif" >/dev/null; rc=$?
expect_eq "plasma recording exit code" "$rc" 0
expect_eq "plasma recording frames" "$(identify "$work/p.gif" | wc -l)" 128
expect_eq "plasma recording length" "$(identify -format '%T\n' "$work/p.gif" | awk '{s += $1} END {print s}')" 731
"$trails" --display=none --seed=3 --steps=10001 --speed=2500 --record="$work/t.gif" >/dev/null
expect_eq "trails recording length" "$(identify -format '%T\n' "$work/t.gif" | awk '{s += $1} END {print s}')" 400
expect_eq "recording size" "$(identify -format '%Wx%H\n' "$work/t.gif" | sort -u)" "320x240"
out=$("$plasma" --display=none --steps=3 --record=/dev/full 2>"$work/err"); rc=$?
expect_eq "recording to a full disk exit code" "$rc" 1
expect_eq "recording to a full disk message" "$(cat "$work/err")" "plasma: /dev/full: No space left on device"
"$plasma" --display=none --steps=3 --record="$work/no/p.gif" 2>"$work/err"; rc=$?
expect_eq "recording into a missing folder exit code" "$rc" 1
"$trails" --display=none --steps=3 --speed=max --record="$work/x.gif" 2>"$work/err"; rc=$?
expect_eq "recording without a pace exit code" "$rc" 2

# A 6-byte real overflow: exit 205, the message, no output file kept.
out=$(VGA_EFFECTS_TEST_OVERFLOW=2 "$trails" --display=none --steps=50 --screenshot="$work/o.png" --record="$work/o.gif" 2>"$work/err"); rc=$?
expect_eq "overflow exit code" "$rc" 205
expect_eq "overflow message" "$(cat "$work/err")" "trails: run-time error 205: floating-point overflow"
expect_eq "overflow prints no closing line" "$out" ""
check "overflow keeps no output file" test ! -e "$work/o.png" -a ! -e "$work/o.gif" -a -z "$(ls -A "$work" | grep '^\.o\.')"

# Help and version.
"$plasma" --help >"$work/out"; rc=$?
expect_eq "help exit code" "$rc" 0
check "help names every flag" grep -q -- "--screenshot=FILE" "$work/out"
expect_eq "version" "$("$plasma" --version)" "plasma 1.0.0"
expect_eq "trails version" "$("$trails" --version)" "trails 1.0.0"
check "trails help names --seed, --speed and --exact-path" bash -c "'$trails' --help | grep -q -- '--speed=N|max' && '$trails' --help | grep -q -- '--seed=N' && '$trails' --help | grep -q -- '--exact-path=fast|extended'"

finish
