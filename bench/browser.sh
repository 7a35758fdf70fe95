#!/usr/bin/env bash
# The page in headless Chromium: its size, its speed and CPU live, and what Asyncify costs
# (the same program built without it, run headless, where nothing waits).
# usage: bench/browser.sh BUILD_DIR [SECONDS]
set -eu
source "$(dirname "$0")/../tests/e2e/lib.sh"
build=$(cd "${1:-build}" && pwd) seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$here/.." -B "$build/web-plain-build" -DCMAKE_BUILD_TYPE=Release -DWEB_ASYNCIFY=OFF \
  -DWEB_OUTPUT="$build/web-plain" >/dev/null 2>&1
cmake --build "$build/web-plain-build" -j 8 >/dev/null

size() { printf '%s %d KB, gzip -9 %d KB' "$(basename "$1")" $(($(stat -c %s "$1") / 1024)) $(($(gzip -9c "$1" | wc -c) / 1024)); }
for page in web web-plain; do
  echo "$page: $(size "$build/$page/effects.wasm"); $(size "$build/$page/effects.js")"
done

serve() { node "$here/../scripts/web_serve.js" "$1" 0 >"$2" & end_at_exit $!; }
serve "$build/web" "$build/web-serve.out"
serve "$build/web-plain" "$build/web-plain-serve.out"
sleep 1
url=$(head -n 1 "$build/web-serve.out") plain_url=$(head -n 1 "$build/web-plain-serve.out")
echo "Headless runs, with Asyncify and without, interleaved:"
for round in 1 2; do
  echo " with Asyncify (round $round):"; node "$here/browser.js" "$url" "$seconds" headless
  echo " without (round $round):"; node "$here/browser.js" "$plain_url" "$seconds" headless
done
echo "Live, $seconds s each:"
node "$here/browser.js" "$url" "$seconds"
