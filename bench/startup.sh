#!/usr/bin/env bash
# Start-up beside a screensaver hack: exec to window mapped (the MapNotify event) and to the
# first picture that is not black, on one X server of its own with a window manager, repeats
# interleaved.
# usage: bench/startup.sh BUILD_DIR [REPEATS] [OTHER_BUILD]
# With OTHER_BUILD, its plasma and trails are timed in the same rounds (labelled "before").
set -u
source "$(dirname "$0")/../tests/e2e/lib.sh"
bin=$1 repeats=${2:-11} other=${3:-}
hacks=/usr/libexec/xscreensaver
[ -x "$bin/bench/startup" ] ||
  { echo "startup.sh: no $bin/bench/startup (configure with -DBUILD_BENCHMARKS=ON, as make bench does); no figures" >&2; exit 1; }
own_x
start_wm || { echo "startup.sh: the window manager (openbox) did not start; no figures" >&2; exit 1; }
declare -A mapped picture
programs=("xflame|$hacks/xflame" "plasma|$bin/plasma" "trails|$bin/trails")
[ -n "$other" ] && programs+=("plasma before|$other/plasma" "trails before|$other/trails")
for ((i = 0; i < repeats; ++i)); do
  for entry in "${programs[@]}"; do
    read -r m p < <("$bin/bench/startup" "${entry#*|}" 2>/dev/null)
    mapped[${entry%%|*}]+="$m "
    picture[${entry%%|*}]+="$p "
    sleep 0.2
  done
done
echo "Median of $repeats, ms from exec:"
for entry in "${programs[@]}"; do
  name=${entry%%|*}
  printf '  %-14s mapped %6.1f   first picture %6.1f\n' "$name" "$(tr ' ' '\n' <<<"${mapped[$name]}" | median)" \
    "$(tr ' ' '\n' <<<"${picture[$name]}" | median)"
done
