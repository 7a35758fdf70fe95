#!/usr/bin/env bash
# The video encoders' module is loaded only by a run that records WebM, MP4 or WebP: other runs
# never map the video libraries. It is found beside the program or at its installed place,
# never through the environment or the current folder; a module missing or broken ends the
# run in one line naming it, exit 1, before any display opens.
# usage: video_module.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$(realpath "$1")
video_libraries='libavcodec|libavformat|libavutil|libwebp|vga-effects-video'

# name | program and options | whether the video libraries are loaded
while IFS='|' read -r name run loaded; do
  read -r -a args <<<"$run"
  (cd "$work" && LD_DEBUG=libs "$bin/${args[0]}" "${args[@]:1}" >/dev/null 2>"$work/libs")
  expect_eq "$name: exit code" "$?" 0
  expect_eq "$name: video libraries loaded" "$(grep -qE "calling init: .*($video_libraries)" "$work/libs" && echo yes || echo no)" "$loaded"
done <<'ROWS'
trails --version|trails --version|no
plasma --help|plasma --help|no
headless run|trails --display=none --steps=300|no
GIF recording|trails --display=none --steps=300 --record=a.gif|no
GIF to standard output|plasma --display=none --steps=20 --record=-|no
WebM recording|trails --display=none --steps=300 --record=a.webm|yes
WebP recording|plasma --display=none --steps=20 --record=a.webp|yes
ROWS

# A program without its module, with the built one in the current folder and named by the
# loader's search path: neither is used.
mkdir -p "$work/lone" "$work/broken"
cp "$bin/trails" "$work/lone/"
cp "$bin/trails" "$work/broken/"
printf 'not a library' >"$work/broken/vga-effects-video.so"
cp "$bin/vga-effects-video.so" "$work/"
missing="/[^ ]*/vga-effects/vga-effects-video.so: cannot open shared object file"
# name | program | display | recording | what standard error starts with
while IFS='|' read -r name program display recording message; do
  rm -f "$work/$recording"
  (cd "$work" && LD_LIBRARY_PATH=$work DISPLAY= "$work/$program" --display="$display" --steps=50 \
    --record="$recording" >"$work/out" 2>"$work/err")
  expect_eq "$name: exit code" "$?" 1
  expect_eq "$name: one line" "$(wc -l <"$work/err")" 1
  expect_match "$name: names the module and why" "$(cat "$work/err")" "^trails: $recording: $message"
  check "$name: no recording left" test ! -e "$work/$recording"
  expect_eq "$name: nothing on standard output" "$(cat "$work/out")" ""
done <<ROWS
missing, headless|lone/trails|none|x.webm|$missing
missing, before the window|lone/trails|window|x.mp4|$missing
broken, headless|broken/trails|none|x.webp|$work/broken/vga-effects-video.so: file too short
ROWS
# The same program records GIF without it.
(cd "$work" && "$work/lone/trails" --display=none --steps=50 --record=x.gif >/dev/null 2>"$work/err")
expect_eq "missing: a GIF still records" "$?:$(cat "$work/err")" "0:"

finish
