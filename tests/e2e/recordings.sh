#!/usr/bin/env bash
# Recordings by the name's ending, read back by tools other than the program: ffprobe's
# frames, times and streams of the videos against the GIF's, Chromium playing them; the same
# bytes on every run; the sizes and the refusals. (The WebP's pixels are compared with libwebp
# in the unit tests: this ffprobe reads no animated WebP.)
# usage: recordings.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$1
for tool in ffprobe node chromium; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (scripts/deps.sh test)"; exit 77; }
done

# starts FILE: each frame's presentation time in ms, one a line.
starts() { ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 "$1" | awk -F, 'NF { printf "%d\n", $1 * 1000 + 0.5 }'; }
# duration FILE: the container's duration in centiseconds.
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" | awk '{ printf "%d\n", $1 * 100 + 0.5 }'; }
# stream FILE: codec, pixel format and size of the video.
stream() { ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt,width,height -of csv=p=0 "$1"; }

# name | program and options | frames of the GIF
while IFS='|' read -r name run frames; do
  read -r -a args <<<"$run"
  for ending in gif webm mp4 webp; do
    "$bin/${args[0]}" --display=none "${args[@]:1}" --record="$work/$name.$ending" >/dev/null 2>"$work/err"
    expect_eq "$name.$ending: exit code" "$?" 0
    expect_eq "$name.$ending: nothing on standard error" "$(cat "$work/err")" ""
  done
  expect_eq "$name: the GIF's frames" "$(starts "$work/$name.gif" | wc -l)" "$frames"
  for ending in webm mp4; do
    check "$name.$ending: frames at the GIF's times" cmp -s <(starts "$work/$name.gif") <(starts "$work/$name.$ending")
    expect_eq "$name.$ending: lasts as long as the GIF" "$(duration "$work/$name.$ending")" "$(duration "$work/$name.gif")"
  done
  expect_eq "$name.webm: VP9" "$(stream "$work/$name.webm")" "vp9,960,720,yuv420p"
  expect_eq "$name.mp4: H.264" "$(stream "$work/$name.mp4")" "h264,960,720,yuv420p"
  check "$name.webp: a WebP" test "$(head -c 4 "$work/$name.webp")$(tail -c +9 "$work/$name.webp" | head -c 4)" = RIFFWEBP
  for ending in webm mp4 webp; do
    "$bin/${args[0]}" --display=none "${args[@]:1}" --record="$work/again.$ending" >/dev/null
    check "$name.$ending: the same bytes on a second run" cmp "$work/$name.$ending" "$work/again.$ending"
  done
  seconds=$(duration "$work/$name.gif" | awk '{ print $1 / 100 }')
  node "$e2e/video_play.js" "$work" "$name.webm" "$name.mp4" >"$work/played" 2>&1
  for ending in webm mp4; do
    expect_eq "$name.$ending: Chromium plays it" "$(grep "^$name.$ending " "$work/played" | cut -d' ' -f2-)" "4 $seconds 960x720"
  done
done <<'TABLE'
plasma|plasma --steps=40|40
trails|trails --seed=99 --steps=3000 --speed=2500|42
TABLE

"$bin/plasma" --display=none --steps=10 --record="$work/small.mp4" --record-size=640x480 >/dev/null
expect_eq "--record-size: 640x480" "$(stream "$work/small.mp4")" "h264,640,480,yuv420p"

# Plasma's cycle without the lead-in, in two formats: the same frames at the same times.
for ending in gif webm; do
  "$bin/plasma" --display=none --steps=40 --record-skip=1 --record="$work/cycle.$ending" >/dev/null
done
expect_eq "--record-skip=1: one frame fewer" "$(starts "$work/cycle.gif" | wc -l)" 39
check "--record-skip=1: the WebM at the GIF's times" cmp -s <(starts "$work/cycle.gif") <(starts "$work/cycle.webm")
expect_eq "--record-skip=1: the first frame at 0" "$(starts "$work/cycle.webm" | head -n 1)" 0
"$bin/plasma" --display=none --steps=3 --record-skip=5 --record="$work/nothing.webm" >/dev/null 2>"$work/err"
expect_eq "--record-skip past the end: exit code" "$?" 1
expect_eq "--record-skip past the end: the line" "$(cat "$work/err")" "plasma: $work/nothing.webm: not written: no frame to record"
check "--record-skip past the end: no file" test ! -e "$work/nothing.webm"

# arguments | the line on standard error
while IFS='|' read -r arguments line; do
  read -r -a args <<<"$arguments"
  "$bin/plasma" --display=none --steps=10 "${args[@]}" >"$work/out" 2>"$work/err"
  expect_eq "$arguments: exit code" "$?" 2
  expect_eq "$arguments: the line" "$(cat "$work/err")" "$line"
  check "$arguments: no file" test ! -e "$work/refused.gif" -a ! -e "$work/refused.webm"
done <<TABLE
--record=$work/refused.gif --record-size=640x480|plasma: --record-size: 640x480: a GIF recording is 320x240 only; .webm, .mp4 and .webp take larger sizes (see 'plasma --help')
--record=$work/refused.webm --record-size=1000x750|plasma: --record-size: '1000x750' is not 320x240 times a whole number (640x480, 960x720, ...) (see 'plasma --help')
--record-size=960x720|plasma: --record-size needs --record=FILE (see 'plasma --help')
--record-skip=1|plasma: --record-skip needs --record=FILE (see 'plasma --help')
TABLE
finish
