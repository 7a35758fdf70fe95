#!/usr/bin/env bash
# Plasma full screen against the least client that shows the same size of picture
# (shm_client, 17.5 puts a second): the CPU share of one core of each, and of the X server
# beside it, each run on an Xvfb of its own, the runs interleaved and their order turned
# every round. Prints the medians and every round's figures. Several builds may be given
# (old and new in one run); the client is the first one's that has it.
# usage: bench/fullscreen_cpu.sh WxH SECONDS ROUNDS BUILD... [-- PLASMA_ARGS...]
set -eu
source "$(dirname "$0")/../tests/e2e/lib.sh"
source "$(dirname "$0")/own_x_cpu.sh"
size=$1 seconds=$2 rounds=$3; shift 3
builds=() args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do builds+=("$(cd "$1" && pwd)"); shift; done
[ $# -gt 0 ] && shift && args=("$@")
client=
for b in "${builds[@]}"; do [ -z "$client" ] && [ -x "$b/bench/shm_client" ] && client=$b/bench/shm_client; done
[ -n "$client" ] || { echo "fullscreen_cpu.sh: no build has bench/shm_client (configure with -DBUILD_BENCHMARKS=ON)" >&2; exit 1; }
screen_width=${size%x*} screen_height=${size#*x}
# The picture's size: the largest 4:3 rectangle on the screen, as the programs place it.
if ((screen_width * 3 > screen_height * 4)); then
  picture="$((screen_height * 4 / 3)) $screen_height"
else
  picture="$screen_width $((screen_width * 3 / 4))"
fi

names=()
for b in "${!builds[@]}"; do names+=("plasma$b"); done
names+=(client)
for ((i = 0; i < rounds; ++i)); do
  order=("${names[@]}")
  ((i % 2)) && order=($(printf '%s\n' "${names[@]}" | tac))
  for name in "${order[@]}"; do
    if [ "$name" = client ]; then
      # shellcheck disable=SC2086
      cpu_on_own_x "$size" "$seconds" "$work/client" shm_client "$client" $picture
    else
      cpu_on_own_x "$size" "$seconds" "$work/$name" plasma "${builds[${name#plasma}]}/plasma" --fullscreen "${args[@]}"
    fi
  done
done

printf '%s, picture %s, %s s x %s rounds: medians of program and X server (%% of one core)\n' \
  "$size" "${picture/ /x}" "$seconds" "$rounds"
for name in "${names[@]}"; do
  label="shm_client ${picture/ /x}"
  [ "$name" != client ] && label="plasma ${builds[${name#plasma}]}"
  own=$(cut -d' ' -f1 "$work/$name" | median) server=$(cut -d' ' -f2 "$work/$name" | median)
  printf '  %-52s %5.2f %% + X %5.2f %%   (rounds: %s)\n' "$label" "$own" "$server" \
    "$(awk '{ printf "%.2f+%.2f ", $1, $2 }' "$work/$name")"
done
