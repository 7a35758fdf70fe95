#!/usr/bin/env bash
# Trails at --speed=max, iterations a second in a window and headless, start-up excluded:
# each rate is N / (CPU time of 2N iterations - CPU time of N). CPU time (user + system),
# so that the load of other programs on the machine does not count; waits that would
# hold the window back show as its wake-ups (voluntary context switches), printed beside.
# A round times both; the median of the rounds' ratios.
# The window is on an X server of the script's own.
# usage: bench/speed_max.sh BUILD_DIR [N] [REPEATS]
set -eu
source "$(dirname "$0")/../tests/e2e/lib.sh"
bin=$1 n=${2:-10000000} repeats=${3:-3}
own_x
# run ARGS...: "CPU_SECONDS WAKEUPS" of one run
run() { /usr/bin/time -f "%U %S %w" "$bin/trails" --seed=2026 --speed=max "$@" 2>&1 >/dev/null | tail -n 1 |
  awk '{ print $1 + $2, $3 }'; }
rate() {  # DISPLAY_ARGS...: "M_ITERATIONS_A_SECOND WAKEUPS_A_SECOND"
  local once twice
  once=$(run "$@" --steps="$n")
  twice=$(run "$@" --steps=$((2 * n)))
  awk -v n="$n" -v a="$once" -v b="$twice" 'BEGIN { split(a, x); split(b, y); t = y[1] - x[1];
    printf "%.3f %.1f\n", n / t / 1e6, (y[2] - x[2]) / t }'
}
window=() headless=() ratios=() wakes=()
for ((i = 0; i < repeats; ++i)); do
  read -r w wake < <(rate --display=window)
  read -r h _ < <(rate --display=none)
  window+=("$w") headless+=("$h") wakes+=("$wake")
  ratios+=("$(awk -v w="$w" -v h="$h" 'BEGIN { printf "%.3f", w / h }')")
done
w=$(printf '%s\n' "${window[@]}" | median) h=$(printf '%s\n' "${headless[@]}" | median)
r=$(printf '%s\n' "${ratios[@]}" | median) k=$(printf '%s\n' "${wakes[@]}" | median)
echo "  window $w M it/s ($k wake-ups a CPU second), headless $h M it/s; window / headless: $r (rounds: ${ratios[*]})"
