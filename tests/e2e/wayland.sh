#!/usr/bin/env bash
# A real Wayland compositor, weston: its headless backend, which offers no input seat (the
# programs' own seatless window), or its X11 backend inside Xvfb, which has one (SDL's
# Wayland driver). With only WAYLAND_DISPLAY set, --display=auto opens a window there, the
# picture moves in the compositor's own screenshots, SIGTERM ends it with exit 0 and the
# closing line, and nothing is printed on stderr, with libdecor's decoration plugin and
# without it. On the 1024x768 output the window with its title bar fits, at the default
# scale and at --scale=4 (1280x960 and a title bar without the fit): the geometry libdecor
# gives the compositor, read from weston's protocol log (weston-debug proto). Skips (exit 77)
# where weston is not installed.
# usage: wayland.sh BUILD_DIR headless|x11 (x11: inside an X server of the script's own)
source "$(dirname "$0")/lib.sh"
bin=$1
backend=$2
for tool in weston weston-screenshooter weston-debug; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (Debian's weston package)"; exit 77; }
done
[ "$backend" == x11 ] && own_x
runtime=$work/runtime
mkdir -m 700 "$runtime" "$work/shots" "$work/no-plugins"
socket=wayland-e2e-$$
XDG_RUNTIME_DIR=$runtime weston --backend="$backend-backend.so" --use-pixman --width=1024 --height=768 \
  --socket="$socket" --debug --no-config >"$work/weston.log" 2>&1 &
end_at_exit $!
check "weston starts" wait_for '[ -S "$runtime/$socket" ]' 10
sleep 0.5
# Runs a command as a client of the compositor only; always in a subshell or the background (it execs).
on_wayland() { exec env -u DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" "$@"; }
# screenshot FILE: the compositor's whole output.
screenshot() {
  rm -f "$work"/shots/*
  (cd "$work/shots" && on_wayland timeout 5 weston-screenshooter >/dev/null 2>&1)
  mv "$work"/shots/*.png "$1" 2>/dev/null
}

# The largest window geometry (WIDTH HEIGHT, the title bar's included) a client set in the
# protocol log; empty when none did.
largest_geometry() {
  grep -oE 'set_window_geometry\(-?[0-9]+, -?[0-9]+, [0-9]+, [0-9]+\)' "$1" | tr '(),' '   ' |
    awk '{ if ($4 > w) w = $4; if ($5 > h) h = $5 } END { if (h) print w, h }'
}

# program and options | its environment | pixels that must change in 0.4 s | decorated
rows=(
  "plasma||100000|yes"
  "trails||1000|yes"
  "plasma|LIBDECOR_PLUGIN_DIR=$work/no-plugins|100000|no"
  "plasma --scale=4||100000|yes"
)
for row in "${rows[@]}"; do
  IFS='|' read -r program environment changes decorated <<<"$row"
  (on_wayland weston-debug proto >"$work/proto" 2>&1) &
  protocol_log=$!
  sleep 0.3
  # shellcheck disable=SC2086 # an empty environment adds nothing; the options are words
  on_wayland env $environment "$bin"/$program >"$work/out" 2>"$work/err" &
  pid=$!
  sleep 1.5
  check "$row: the window stays open" kill -0 "$pid"
  screenshot "$work/a.png"
  sleep 0.4
  screenshot "$work/b.png"
  moved=$(pixels_differ "$work/a.png" "$work/b.png")
  check "$row: frames are presented ($moved pixels moved)" more_than "$moved" "$changes"
  stop_cleanly "$row" "$pid" 5
  kill "$protocol_log"
  wait "$protocol_log" 2>/dev/null
  if [ "$decorated" == yes ]; then
    read -r width height < <(largest_geometry "$work/proto")
    check "$row: the window's geometry is in the protocol log" [ -n "${height:-}" ]
    check "$row: the window fits 1024 wide (${width:-})" at_most "${width:-9999}" 1024
    check "$row: the window with its title bar fits 768 high (${height:-})" at_most "${height:-9999}" 768
  fi
done
finish
