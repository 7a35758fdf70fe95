#!/usr/bin/env bash
# The page in headless Chromium: its size, its speed and CPU live, and what Asyncify costs
# (the same program built without it, run headless, where nothing waits); plasma's renderer +
# GPU process CPU against a bare canvas page (bench/bare_canvas.html), the two interleaved.
# usage: bench/browser.sh BUILD_DIR [SECONDS] [ONLY]: ONLY=against measures that comparison alone;
# ROUNDS=N rounds of it (default 6); TOGETHER=1 runs a round's pages at once; OLD=DIR serves an older build's page folder beside, measured in the same rounds;
# EXTRA='NAME=QUERY ...' measures the page at those queries too (and the older page, with OLD), e.g. EXTRA='linear=?effect=plasma&filter=linear'
set -eu
source "$(dirname "$0")/../tests/e2e/lib.sh"
build=$(cd "${1:-build}" && pwd) seconds=${2:-10} only=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
serve() { node "$here/../scripts/web_serve.js" "$1" 0 >"$2" & end_at_exit $!; }
serve "$build/web" "$work/web-serve.out"
mkdir -p "$work/bare" && cp "$here/bare_canvas.html" "$work/bare/index.html"
serve "$work/bare" "$work/bare-serve.out"
wait_for '[ -s "$work/web-serve.out" ] && [ -s "$work/bare-serve.out" ]' 10
url=$(head -n 1 "$work/web-serve.out") bare_url=$(head -n 1 "$work/bare-serve.out")
extra=()
if [ -n "${OLD:-}" ]; then
  serve "$OLD" "$work/old-serve.out"
  wait_for '[ -s "$work/old-serve.out" ]' 10
  extra=("page before=$(head -n 1 "$work/old-serve.out")?effect=plasma")
fi
read -r -a named_pages <<<"${EXTRA:-}"
for named in "${named_pages[@]}"; do
  extra+=("${named%%=*}=$url${named#*=}")
  if [ -n "${OLD:-}" ]; then extra+=("${named%%=*} before=$(head -n 1 "$work/old-serve.out")${named#*=}"); fi
done
against() {
  local mode=against how=interleaved
  [ "${TOGETHER:-}" == 1 ] && mode=together how="all at once"
  echo "Plasma in the page against the bare canvas page, $seconds s each, a 960 x 760 window, $how:"
  node "$here/browser.js" "$url" "$seconds" "$mode" "$bare_url" "${ROUNDS:-6}" "${extra[@]}"
}
if [ "$only" == against ]; then against; exit 0; fi
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$here/.." -B "$build/web-plain-build" -DCMAKE_BUILD_TYPE=Release -DWEB_ASYNCIFY=OFF \
  -DWEB_OUTPUT="$build/web-plain" >/dev/null 2>&1
cmake --build "$build/web-plain-build" -j 4 >/dev/null

size() { printf '%s %d KB, gzip -9 %d KB' "$(basename "$1")" $(($(stat -c %s "$1") / 1024)) $(($(gzip -9c "$1" | wc -c) / 1024)); }
for page in web web-plain; do
  echo "$page: $(size "$build/$page/effects.wasm"); $(size "$build/$page/effects.js")"
done

serve "$build/web-plain" "$work/web-plain-serve.out"
wait_for '[ -s "$work/web-plain-serve.out" ]' 10
plain_url=$(head -n 1 "$work/web-plain-serve.out")
echo "Headless runs, with Asyncify and without, interleaved:"
for round in 1 2; do
  echo " with Asyncify (round $round):"; node "$here/browser.js" "$url" "$seconds" headless
  echo " without (round $round):"; node "$here/browser.js" "$plain_url" "$seconds" headless
done
echo "Live, $seconds s each:"
node "$here/browser.js" "$url" "$seconds"
against
