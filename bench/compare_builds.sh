#!/usr/bin/env bash
# Two builds of the programs timed side by side in one run, repeats interleaved and the order
# of the two swapped every repeat: the CPU seconds (user + system, so that other load on the
# machine counts as little as it can) of headless runs and recordings, and the CPU share in a
# window on an X server of its own and in a 200 x 60 tmux pane. Prints each figure's medians
# and new / old; ONLY, an extended regular expression, keeps the figures whose names match.
# usage: bench/compare_builds.sh OLD_BUILD NEW_BUILD [REPEATS] [SECONDS] [ONLY]
set -eu
source "$(dirname "$0")/../tests/e2e/lib.sh"
old=$(cd "$1" && pwd) new=$(cd "$2" && pwd) repeats=${3:-5} seconds=${4:-20} only=${5:-.}
here=$(cd "$(dirname "$0")" && pwd)
# cpu_seconds BUILD PROGRAM ARGS...: the run's user + system seconds, on the last processor
# for both builds, since the same run on another one here can take half as long again
cpu_seconds() {
  local build=$1 program=$2; shift 2
  /usr/bin/time -f "%U %S" taskset -c "$(($(nproc) - 1))" "$build/$program" "$@" 2>&1 >/dev/null | tail -n 1 |
    awk '{ print $1 + $2 }'
}
# share: the CPU percentage in a line of window_cpu.sh or terminal_cpu.sh
share() { sed -n 's/.* CPU *\([0-9.]*\) %.*/\1/p'; }
figures=(
  "plasma headless 200000 frames (CPU s)|cpu_seconds BUILD plasma --display=none --steps=200000"
  "trails headless 20 M iterations (CPU s)|cpu_seconds BUILD trails --display=none --seed=2026 --speed=max --steps=20000000"
  "trails extended 3 M iterations (CPU s)|cpu_seconds BUILD trails --display=none --seed=2026 --speed=max --steps=3000000 --exact-path=extended"
  "plasma recording 512 frames (CPU s)|cpu_seconds BUILD plasma --display=none --steps=512 --record=$work/p.gif"
  "trails recording 50001 iterations (CPU s)|cpu_seconds BUILD trails --display=none --seed=99 --steps=50001 --speed=2500 --record=$work/t.gif"
  "plasma window (% of a core)|$here/window_cpu.sh BUILD $seconds plasma | share"
  "trails window (% of a core)|$here/window_cpu.sh BUILD $seconds trails | share"
  "plasma tmux pane (% of a core)|$here/terminal_cpu.sh BUILD $seconds plasma | share"
)
chosen=()
for f in "${!figures[@]}"; do
  grep -Eq -- "$only" <<<"${figures[$f]%%|*}" && chosen+=("$f")
done
for ((i = 0; i < repeats; ++i)); do
  order=("$old" "$new")
  ((i % 2)) && order=("$new" "$old")
  for f in "${chosen[@]}"; do
    for build in "${order[@]}"; do
      side=old
      [ "$build" = "$new" ] && side=new
      command=${figures[$f]#*|}
      eval "${command//BUILD/$build}" >>"$work/$f.$side"
    done
  done
done
printf '%-44s %7s %7s %7s\n' figure old new new/old
for f in "${chosen[@]}"; do
  a=$(median <"$work/$f.old") b=$(median <"$work/$f.new")
  printf '%-44s %7s %7s %7s   (old: %s; new: %s)\n' "${figures[$f]%%|*}" "$a" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN { if (a > 0) printf "%.3f", b / a; else print "-" }')" \
    "$(tr '\n' ' ' <"$work/$f.old")" "$(tr '\n' ' ' <"$work/$f.new")"
done
