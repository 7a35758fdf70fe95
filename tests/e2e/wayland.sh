#!/usr/bin/env bash
# A real Wayland compositor, weston: its headless backend, which offers no input seat (the
# programs' own seatless window), or its X11 backend inside Xvfb, which has one (SDL's
# Wayland driver). With only WAYLAND_DISPLAY set, --display=auto opens a window there, the
# picture moves in the compositor's own screenshots, SIGTERM ends it with exit 0 and the
# closing line, and nothing is printed on stderr, with libdecor's decoration plugin and
# without it. Skips (exit 77) where weston is not installed.
# usage: wayland.sh BUILD_DIR headless|x11 (x11: inside an X server of the script's own)
source "$(dirname "$0")/lib.sh"
bin=$1
backend=$2
for tool in weston weston-screenshooter; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (Debian's weston package)"; exit 77; }
done
[ "$backend" == x11 ] && own_x
runtime=$work/runtime
mkdir -m 700 "$runtime" "$work/shots" "$work/no-plugins"
socket=wayland-e2e-$$
XDG_RUNTIME_DIR=$runtime weston --backend="$backend-backend.so" --use-pixman --width=1280 --height=800 \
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

# program | its environment | pixels that must change in 0.4 s
rows=(
  "plasma||100000"
  "trails||1000"
  "plasma|LIBDECOR_PLUGIN_DIR=$work/no-plugins|100000"
)
for row in "${rows[@]}"; do
  IFS='|' read -r program environment changes <<<"$row"
  # shellcheck disable=SC2086 # an empty environment adds nothing
  on_wayland env $environment "$bin/$program" >"$work/out" 2>"$work/err" &
  pid=$!
  sleep 1.5
  check "$row: the window stays open" kill -0 "$pid"
  screenshot "$work/a.png"
  sleep 0.4
  screenshot "$work/b.png"
  moved=$(pixels_differ "$work/a.png" "$work/b.png")
  check "$row: frames are presented ($moved pixels moved)" more_than "$moved" "$changes"
  stop_cleanly "$row" "$pid" 5
done
finish
