#!/usr/bin/env bash
# The software extended type against the x87: its operations one by one, then the plasma's
# field, trails' extended path and its fast path in an x87 build and a -DEXTENDED=soft build,
# interleaved. usage: bench/soft_extended.sh BUILD_DIR (the x87 build; BUILD_DIR-soft is made)
set -eu
build=${1:-build}
soft=$build-soft
cmake -S "$(dirname "$0")/.." -B "$soft" -DCMAKE_BUILD_TYPE=Release -DEXTENDED=soft -DBUILD_BENCHMARKS=ON \
  -DCMAKE_TARGET_MESSAGES=OFF >/dev/null
cmake --build "$soft" -j "${JOBS:-8}" --target plasma_bench trails_bench >/dev/null
"$build/bench/numeric_bench"
echo "x87 build against soft build, three rounds:"
for round in 1 2 3; do
  for dir in "$build" "$soft"; do
    echo "  $dir, round $round:"
    "$dir/bench/plasma_bench" --benchmark_filter='^PlasmaField$' 2>/dev/null | grep '^PlasmaField' | sed 's/^/    /'
    "$dir/bench/trails_bench" --benchmark_filter='HeadlessUnpacedRun/1|FastIterations' 2>/dev/null |
      grep -E '^(Headless|Fast)' | sed 's/^/    /'
  done
done
