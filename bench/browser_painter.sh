#!/usr/bin/env bash
# What the page's painting of plasma's pictures costs in WebAssembly (bench/browser_painter.cpp:
# the window's painter, a palette step at a time), built as the page builds the painter, with
# WebAssembly's 128-bit vectors and without, and run under Node.js.
# usage: bench/browser_painter.sh [WIDTH HEIGHT] (default 784 588, the benchmark page's canvas)
set -eu
source "$(dirname "$0")/../tests/e2e/lib.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
export NODE_PATH=/usr/share/nodejs
for vectors in -msimd128 ""; do
  em++ -std=c++20 -O3 -DNDEBUG $vectors -sWASM_ASYNC_COMPILATION=0 -include "$root/src/displays/page/bit_cast.h" \
    -I"$root/src" "$root/bench/browser_painter.cpp" "$root/src/displays/window_drawing/scaler.cpp" \
    "$root/src/displays/window_drawing/window_painter.cpp" "$root/src/adapter/monitor_fit.cpp" \
    -o "$work/browser_painter.js" 2>"$work/em++.log" || { cat "$work/em++.log"; exit 1; }
  echo "${vectors:-no vectors}:"
  node "$work/browser_painter.js" "$@"
done
