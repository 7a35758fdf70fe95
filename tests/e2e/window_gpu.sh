#!/usr/bin/env bash
# The GPU path (OpenGL of our own) on Mesa's llvmpipe under Xvfb, taken as on a hardware GPU
# (VGA_EFFECTS_TEST_GPU_PATH): the window's pixels against the same picture scaled by the CPU's
# WindowPainter for each filter and size, and the window surface where no OpenGL 2.1 can be had.
# usage: window_gpu.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$1
own_x
export VGA_EFFECTS_TEST_GPU_PATH=1
# Gallium's heads-up display marks every frame OpenGL draws with its white graph at the top
# left, where the pictures have no red: a window with it was drawn by OpenGL.
export GALLIUM_HUD=fps
hud=300x130+0+0
# Below the display, the largest difference of any channel allowed (of 255). Measured: 0.
tolerance=0

# size_becomes WxH: waits up to 3 s for the window to reach that size.
size_becomes() {
  for _ in $(seq 60); do
    [[ "$(xdotool getwindowgeometry "$wid" 2>/dev/null)" =~ Geometry:\ $1 ]] && return 0
    sleep 0.05
  done
  return 1
}
# step_of PROGRAM SHOT ARGS...: the least --steps=N (up to 600) whose headless screenshot is SHOT.
step_of() {
  local program=$1 shot=$2 n; shift 2
  for n in $(seq 600); do
    "$bin/$program" "$@" --display=none --steps="$n" --screenshot="$work/headless.png" >/dev/null
    cmp -s "$work/headless.png" "$shot" && { echo "$n"; return 0; }
  done
  return 1
}
# unlike_cpu PROGRAM FILTER WxH STEP ARGS...: "PIXELS LEVELS" by which the grab in $work/gpu.png
# differs below the heads-up display from that step's headless screenshot drawn by the CPU.
unlike_cpu() {
  local program=$1 filter=$2 size=$3 step=$4 below; shift 4
  "$bin/$program" "$@" --display=none --steps="$step" --screenshot="$work/headless.png" >/dev/null
  "$bin/window_picture" "$work/headless.png" "$size" "$filter" "$work/cpu.ppm" || return 1
  below="${size%x*}x$((${size#*x} - 130))+0+130"
  convert "$work/cpu.ppm" -crop "$below" +repage "$work/cpu_below.png"
  convert "$work/gpu.png" -crop "$below" +repage "$work/gpu_below.png"
  echo "$(pixels_differ "$work/cpu_below.png" "$work/gpu_below.png")" \
    "$(compare -metric PAE "$work/cpu_below.png" "$work/gpu_below.png" null: 2>&1 | awk '{print int($1 / 257 + 0.5)}')"
}

# One case a row: the program and its options, the filter, the window's size (full screen: the
# screen's), whether OpenGL draws it, and the environment of the run.
cases=(
  "plasma|nearest|1100x750|yes|"
  "plasma|sharp|1100x750|yes|"
  "plasma|linear|1100x750|yes|"
  "plasma|sharp|1920x1080|yes|"   # 1440 columns: the taps lie in two rows of their texture
  "plasma|linear|1920x1080|yes|"
  "trails --seed=5 --speed=100|sharp|1100x750|yes|"  # only the changed rows are uploaded
  "plasma|sharp|1100x750|no|MESA_GL_VERSION_OVERRIDE=1.5 MESA_GLSL_VERSION_OVERRIDE=100"
)
for row in "${cases[@]}"; do
  IFS='|' read -r run filter size opengl environment <<<"$row"
  read -r program options <<<"$run"
  name="$run --filter=$filter at $size${environment:+ ($environment)}"
  # shellcheck disable=SC2086  # the options and the environment are words
  env $environment "$bin/$program" $options --filter="$filter" --screenshot="$work/live.png" \
    >"$work/out" 2>"$work/err" &
  pid=$!
  wid=$(find_window "$program")
  xdotool windowmove "$wid" 0 0 windowsize "$wid" "${size%x*}" "${size#*x}"
  check "$name: the window is ${size}" size_becomes "$size"
  sleep 1
  # Stopped, the window keeps the picture; the screenshot at the end may be a step or so on.
  kill -STOP "$pid"
  sleep 0.2
  grab "$wid" "$work/gpu.png"
  kill -TERM "$pid"
  kill -CONT "$pid"
  wait_exit "$pid" 5
  expect_eq "$name: exit code" $? 0
  expect_eq "$name: nothing on stderr" "$(cat "$work/err")" ""
  red=$(convert "$work/gpu.png" -crop "$hud" -format "%[fx:int(255*maxima.r)]" info:)
  if [ "$opengl" = yes ]; then
    check "$name: OpenGL drew it (the heads-up display's red $red)" more_than "$red" 200
  else
    expect_eq "$name: the window surface drew it (no heads-up display)" "$red" 0
  fi
  # shellcheck disable=SC2086
  last=$(step_of "$program" "$work/live.png" $options)
  check "$name: the screenshot is a headless step's" test -n "$last"
  best="none"
  for step in $(seq "$last" -1 $((last > 4 ? last - 4 : 1))); do
    # shellcheck disable=SC2086
    read -r pixels levels < <(unlike_cpu "$program" "$filter" "$size" "$step" $options)
    if [ "$best" = none ] || more_than "${best% *}" "$pixels"; then best="$pixels $levels"; shown=$step; fi
  done
  echo "$name: step $shown (the screenshot's $last) differs from the CPU's in ${best% *} pixels by up to ${best#* } levels"
  check "$name: the CPU's picture of a step within 4 of the end, to $tolerance levels (differs by ${best#* })" \
    at_most "${best#* }" "$tolerance"
done

finish
