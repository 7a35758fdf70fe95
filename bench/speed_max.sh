#!/usr/bin/env bash
# Trails at --speed=max, iterations a second in a window and headless, start-up excluded:
# each rate is N / (time of 2N iterations - time of N), runs interleaved, median of REPEATS.
# usage: xvfb-run -a -s '-screen 0 1920x1080x24' bench/speed_max.sh BUILD_DIR [N] [REPEATS]
set -eu
bin=$1 n=${2:-10000000} repeats=${3:-3}
seconds() { /usr/bin/time -f %e "$bin/trails" --seed=2026 --speed=max "$@" 2>&1 >/dev/null | tail -n 1; }
rate() {  # DISPLAY_ARGS...: one rate in millions of iterations a second
  local once twice
  once=$(seconds "$@" --steps="$n")
  twice=$(seconds "$@" --steps=$((2 * n)))
  awk -v n="$n" -v a="$once" -v b="$twice" 'BEGIN { printf "%.3f\n", n / (b - a) / 1e6 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
window=() headless=()
for ((i = 0; i < repeats; ++i)); do
  window+=("$(rate --display=window)")
  headless+=("$(rate --display=none)")
done
w=$(printf '%s\n' "${window[@]}" | median) h=$(printf '%s\n' "${headless[@]}" | median)
awk -v w="$w" -v h="$h" 'BEGIN { printf "  window %.2f M it/s, headless %.2f M it/s: %.3f of headless\n", w, h, w / h }'
