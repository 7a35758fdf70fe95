#!/usr/bin/env bash
# The least client (shm_client) in several ways of putting the same picture, e.g. one put
# against the server repeating rows ("5": a request a row; "5 tile": a row put once and
# filled from a shared one-row pixmap): the CPU share of one core of the client and of the X
# server beside it, each run on an Xvfb of its own, the runs interleaved and their order
# turned every round. Prints the medians and every round's figures.
# usage: bench/shm_client_cpu.sh WxH PICTURE_WxH SECONDS ROUNDS BUILD "" "5" "5 tile" ...
set -eu
source "$(dirname "$0")/../tests/e2e/lib.sh"
source "$(dirname "$0")/own_x_cpu.sh"
size=$1 picture=$2 seconds=$3 rounds=$4 build=$(cd "$5" && pwd); shift 5
client=$build/bench/shm_client
[ -x "$client" ] || { echo "shm_client_cpu.sh: no $client (configure with -DBUILD_BENCHMARKS=ON)" >&2; exit 1; }
modes=("$@")
for ((i = 0; i < rounds; ++i)); do
  order=("${!modes[@]}")
  ((i % 2)) && order=($(printf '%s\n' "${!modes[@]}" | tac))
  for m in "${order[@]}"; do
    # shellcheck disable=SC2086
    cpu_on_own_x "$size" "$seconds" "$work/mode$m" shm_client "$client" ${picture/x/ } ${modes[m]}
  done
done

printf '%s, picture %s, %s s x %s rounds: medians of client and X server (%% of one core)\n' \
  "$size" "$picture" "$seconds" "$rounds"
for m in "${!modes[@]}"; do
  own=$(cut -d' ' -f1 "$work/mode$m" | median) server=$(cut -d' ' -f2 "$work/mode$m" | median)
  printf '  %-20s %5.2f %% + X %5.2f %%   (rounds: %s)\n' "'${modes[m]}'" "$own" "$server" \
    "$(awk '{ printf "%.2f+%.2f ", $1, $2 }' "$work/mode$m")"
done
