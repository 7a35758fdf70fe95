#!/usr/bin/env bash
# The background layer of a wlroots compositor: sway 1.7 headless with two outputs, one 4:3
# (1024x768) and one wide (1280x720). With --root, plasma draws on every output's background
# layer, each output its own 4:3 fit with black bars: grim's picture of each output is exactly
# one of the program's headless screenshots scaled with the nearest filter. A stop and continue
# brings no catch-up burst, an output disabled and enabled again gets the picture back, one
# added gets it too, and SIGTERM ends it with exit 0 and the closing line alone. Under weston, which offers no layer
# shell, --root says so in one line and exits 1. sway refuses to run as root: as root the
# compositor runs as nobody. Skips (exit 77) where sway, grim or weston is missing or sway
# cannot start.
# usage: wayland_layer.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$1
for tool in sway swaymsg grim weston; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (Debian's sway, grim, weston)"; exit 77; }
done

# sway as an unprivileged user, with a private runtime folder of its own.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 711 "$work"
fi
runtime=$work/runtime
mkdir -m 700 "$runtime" "$work/steps"
[ "$(id -u)" -eq 0 ] && chown nobody "$runtime"
cat >"$work/sway.conf" <<'CONFIG'
xwayland disable
output HEADLESS-1 mode 1024x768 position 0 0
output HEADLESS-2 mode 1280x720 position 1024 0
CONFIG
chmod 644 "$work/sway.conf"
env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
  WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  "${as_user[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
end_at_exit "$sway_pid"
socket_of() { find "$runtime" -maxdepth 1 -name "$1" -type s -printf '%f\n' | head -1; }
sway_listens() { [ -n "$(socket_of "wayland-[0-9]*")" ] && [ -n "$(socket_of "sway-ipc.*")" ]; }
wait_for 'sway_listens || ! kill -0 "$sway_pid" 2>/dev/null' 10
if ! sway_listens; then
  echo "SKIP: sway cannot run here: $(tail -1 "$work/sway.log")"
  exit 77
fi
socket=$(socket_of "wayland-[0-9]*")
SWAYSOCK=$runtime/$(socket_of "sway-ipc.*")
export SWAYSOCK
# Runs a command as a client of the compositor only; always in a subshell or the background (it execs).
on_sway() { exec env -u DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" "$@"; }
shot() { (on_sway grim -o "$1" "$2"); }

# The program's own pictures after each of its first steps, to find which one an output shows.
for step in $(seq 1 120); do
  "$bin/plasma" --display=none --steps="$step" --screenshot="$work/steps/$step.png" >/dev/null
done
# output | its size | where the 4:3 picture lies in it
outputs=(
  "HEADLESS-1|1024x768|1024x768+0+0"
  "HEADLESS-2|1280x720|960x720+160+0"
)
# step_shown SHOT AREA: the step whose picture the area shows, sampled at each source pixel's
# centre; empty when none.
step_shown() {
  convert "$1" -crop "$2" +repage -sample '320x200!' "$work/sampled.png"
  for step in $(seq 1 120); do
    if [ "$(pixels_differ "$work/sampled.png" "$work/steps/$step.png")" == 0 ]; then echo "$step"; return; fi
  done
}
# scaled STEP SIZE AREA OUT: that step's picture as the output shows it.
scaled() { "$e2e/scale_nearest.py" "$work/steps/$1.png" "$2" "$3" "$4"; }
# freeze_and_check NAME: with the program stopped, each output shows one step of the
# program's, the same on both, every pixel as scaled; sets shown to it.
freeze_and_check() {
  kill -STOP "$pid"
  sleep 0.3
  shown=
  for row in "${outputs[@]}"; do
    IFS='|' read -r output size area <<<"$row"
    shot "$output" "$work/$output.png"
    expect_eq "$1: $output's size" "$(identify -format %wx%h "$work/$output.png")" "$size"
    step=$(step_shown "$work/$output.png" "$area")
    check "$1: $output shows one of the program's pictures" [ -n "$step" ]
    [ -n "$step" ] || continue
    # An output whose last picture was still on its way when the program stopped shows the
    # step before: each output is drawn when the compositor has shown its previous picture.
    [ -n "$shown" ] && check "$1: $output shows the same step or the one next to it ($step, $shown)" \
      at_most $(((step - shown) * (step - shown))) 1
    [ -z "$shown" ] || [ "$step" -gt "$shown" ] && shown=$step
    scaled "$step" "$size" "$area" "$work/expected.png"
    expect_eq "$1: $output, pixels off the scaled picture" \
      "$(pixels_differ "$work/expected.png" "$work/$output.png")" 0
  done
}

(on_sway "$bin/plasma" --root --filter=nearest --screenshot="$work/live.png" >"$work/out" 2>"$work/err") &
pid=$!
sleep 1.5
check "--root on sway: runs" kill -0 "$pid"
freeze_and_check "running"
first=$shown
# Stopped for a second, then 0.5 s running: the steps of that half second (plasma takes about
# 18 a second), not the second missed as well.
sleep 1
kill -CONT "$pid"
sleep 0.5
freeze_and_check "after a stop"
check "after a stop: it moved on" more_than "${shown:-0}" "${first:-0}"
check "after a stop: no catch-up burst (steps $first to $shown)" at_most $((${shown:-99} - ${first:-0})) 14
kill -CONT "$pid"

# An output disabled and enabled again (sway 1.7 keeps its global and the surface, and
# configures it again; it has no command that unplugs a headless output).
swaymsg output HEADLESS-2 disable >/dev/null
sleep 0.5
check "an output disabled: still running" kill -0 "$pid"
swaymsg output HEADLESS-2 enable >/dev/null
sleep 1
freeze_and_check "an output enabled again"
kill -CONT "$pid"
# An output added while it runs (sway gives the headless backend's new one 1920x1080) gets its own
# surface.
swaymsg create_output >/dev/null
outputs+=("HEADLESS-3|1920x1080|1440x1080+240+0")
sleep 1
freeze_and_check "an output added"
kill -CONT "$pid"

# The end: SIGTERM while stopped, so that what is shown is still what was shown at the end.
freeze_and_check "at the end"
term_sent=$(date +%s%N)
kill -TERM "$pid"
kill -CONT "$pid"
wait_exit "$pid" 5
expect_eq "SIGTERM exit code" $? 0
echo "SIGTERM to exit: $((($(date +%s%N) - term_sent) / 1000000)) ms"
expect_eq "the closing line" "$(cat "$work/out")" "${closing[plasma]}"
expect_eq "nothing on stderr" "$(cat "$work/err")" ""
last=$(step_shown "$work/live.png" 320x200+0+0)
check "the screenshot is the shown step or the next ($shown, $last)" \
  [ -n "$last" ] && [ "$last" -ge "${shown:-0}" ] && [ "$last" -le $((${shown:-0} + 1)) ]

# weston offers no layer shell: one line, exit 1.
weston_runtime=$work/weston-runtime
mkdir -m 700 "$weston_runtime"
XDG_RUNTIME_DIR=$weston_runtime weston --backend=headless-backend.so --use-pixman --socket=layerless \
  --no-config >"$work/weston.log" 2>&1 &
end_at_exit $!
check "weston starts" wait_for '[ -S "$weston_runtime/layerless" ]' 10
env -u DISPLAY XDG_RUNTIME_DIR="$weston_runtime" WAYLAND_DISPLAY=layerless "$bin/plasma" --root \
  >"$work/out" 2>"$work/err"
expect_eq "--root on weston: exit code" $? 1
expect_eq "--root on weston: nothing on stdout" "$(cat "$work/out")" ""
expect_eq "--root on weston: one line" "$(wc -l <"$work/err")" 1
expect_match "--root on weston: says why" "$(cat "$work/err")" "no background layer"
finish
