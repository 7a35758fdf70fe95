#!/usr/bin/env bash
# The page in headless Chromium, served on 127.0.0.1 by the project's own server: pictures of
# display=none runs equal the native programs' byte for byte, bad addresses start nothing, and
# live runs keep the adapter's pace and end on a key with the closing line, WebGL only on a
# hardware GPU; the page as an app.
# usage: browser.sh BUILD_DIR pictures|live|app (the page in BUILD_DIR/web, from make web)
source "$(dirname "$0")/lib.sh"
bin=$1 part=${2:-pictures}
[ -f "$bin/web/effects.wasm" ] || { echo "no page in $bin/web: run make web" >&2; exit 1; }

node "$e2e/../../scripts/web_serve.js" "$bin/web" 0 >"$work/server" 2>&1 &
end_at_exit $!
wait_for '[ -s "$work/server" ]' 10 || { echo "the server did not start" >&2; exit 1; }
url=$(head -n 1 "$work/server")
# field JSON NAME: one field of a JSON line ('' when missing).
field() { node -e 'const v = JSON.parse(process.argv[1])[process.argv[2]]; console.log(v === undefined ? "" : v)' "$1" "$2"; }

if [ "$part" == pictures ]; then
# Exact pictures: effect, seed (trails), steps.
pictures=("plasma - 1" "plasma - 3" "plasma - 130" "trails 1 3000" "trails 1 10001" "trails 2026 7000"
          "trails 2026 10002" "trails 4000000000 25000")
compare_picture() {
  local effect=$1 seed=$2 steps=$3 name="$1-$2-$3" query native=()
  query="?effect=$effect&steps=$steps&display=none"
  [ "$seed" != - ] && query+="&seed=$seed" && native=(--seed="$seed")
  node "$e2e/browser_dump.js" "$url$query" >"$work/$name.page"
  "$bin/$effect" --display=none --steps="$steps" "${native[@]}" --screenshot="$work/$name.png" >/dev/null
  node "$e2e/picture_bytes.js" "$work/$name.png" >"$work/$name.native"
}
for picture in "${pictures[@]}"; do
  # shellcheck disable=SC2086
  compare_picture $picture &
done
wait_for '[ "$(jobs -rp | wc -l)" -le 1 ]' 90  # the server alone is left
for picture in "${pictures[@]}"; do
  read -r effect seed steps <<<"$picture"
  name="$effect-$seed-$steps"
  mapfile -t page <"$work/$name.page"
  expect_eq "$name: the run ended" "${page[0]:-}" "ended"
  expect_eq "$name: closing line" "${page[1]:-}" "${closing[$effect]}"
  expect_eq "$name: picture hook length" "${#page[2]}" 86360
  if [ "${page[2]:-}" == "$(cat "$work/$name.native")" ]; then pass; else fail "$name: the page's picture differs from the native program's"; fi
done

# A paced run with steps ends as --steps does, with the closing line (on Chromium's virtual time).
for query in "effect=plasma&steps=20" "effect=trails&seed=3&steps=2000"; do
  mapfile -t page < <(node "$e2e/browser_dump.js" "$url?$query" 10000)
  effect=${query#effect=}; effect=${effect%%&*}
  expect_eq "'$query': ended" "${page[0]:-}" "ended"
  expect_eq "'$query': closing line" "${page[1]:-}" "${closing[$effect]}"
  expect_eq "'$query': no picture hook" "${page[2]:-}" ""
done

# A run without a display that would not end by itself gives the browser its turns: the page
# still answers a second in, and a key, or the page going away, ends it with the closing line
# and the picture it had reached; a virtual time budget runs out in it (--dump-dom returns).
endless="?effect=trails&steps=9223372036854775807&display=none&speed=max"
node "$e2e/browser_dump.js" "$url$endless" 50 30 >"$work/endless-dump" 2>&1 &
dumping=$!
for ending in key close; do
  result=$(node "$e2e/browser_endless.js" "$url$endless" "$ending" 2>&1 | tail -n 1)
  expect_eq "endless run, $ending: the page answers while it runs ($result)" "$(field "$result" answered)" true
  expect_eq "endless run, $ending: the $ending reaches the page" "$(field "$result" "${ending}Sent")" true
  expect_eq "endless run, $ending: the closing line appears" "$(field "$result" ended)" true
  expect_eq "endless run, $ending: ended" "$(field "$result" state)" ended
  expect_eq "endless run, $ending: closing line" "$(field "$result" line)" "${closing[trails]}"
  expect_eq "endless run, $ending: picture hook length" "$(field "$result" pictureLength)" 86360
done
wait "$dumping"; dumped=$?
expect_eq "endless run: --dump-dom returns ($(grep -m 1 Error "$work/endless-dump"))" "$dumped" 0
expect_eq "endless run: dumped while it runs" "$(head -n 1 "$work/endless-dump")" running

# Bad addresses: one line on the page, nothing started.
bad=("effect=fire" "effect=plasma&seed=1" "effect=trails&speed=fast" "effect=plasma&display=none" "effect=plasma&scale=2")
for i in "${!bad[@]}"; do
  node "$e2e/browser_dump.js" "$url?${bad[$i]}" 5000 >"$work/bad-$i" &
done
wait_for '[ "$(jobs -rp | wc -l)" -le 1 ]' 60
for i in "${!bad[@]}"; do
  mapfile -t page <"$work/bad-$i"
  expect_eq "bad address '${bad[$i]}': refused" "${page[0]:-}" "refused"
  expect_match "bad address '${bad[$i]}': its line" "${page[1]:-}" "^(page|plasma|trails): "
  expect_eq "bad address '${bad[$i]}': no picture" "${page[2]:-}" ""
done

fi

if [ "$part" == live ]; then
# Live runs, one after the other: pace on the page's own counters over at least 3 s of its
# adapter clock, then a key ends the run. Timers of a loaded machine come late, and a late
# refresh is skipped as in the window, so the two do not run at once.
within_percent() { node -e 'process.exit(Math.abs(process.argv[1] / process.argv[2] - 1) < 0.01 ? 0 : 1)' "$1" "$2"; }
for effect in plasma trails; do
  query="?effect=$effect" expected=2500
  [ "$effect" == trails ] && query+="&seed=11"
  [ "$effect" == plasma ] && expected=$(node -e 'console.log(25175000 / (4 * 800 * 449))')  # 4 refreshes a step
  # A machine loaded by other work can hold a timer back past a refresh: one more try then.
  for try in 1 2; do
    result=$(node "$e2e/browser_live.js" "$url$query" "$bin/web-$effect-page.png" 2>&1 | tail -n 1)
    rate=$(field "$result" rate)
    within_percent "$rate" "$expected" && break
    echo "live $effect, try $try: $rate passes a second (load average $(cut -d' ' -f1 /proc/loadavg))"
  done
  if within_percent "$rate" "$expected"; then pass; else fail "live $effect: $rate passes a second, expected $expected within 1 % ($result)"; fi
  # The program paints the sharp filter's pixels: the boxes put leave exactly the whole picture.
  expect_eq "live $effect: the changed boxes drawn equal the whole picture drawn" "$(field "$result" redrawDifference)" 0
  expect_eq "live $effect: Shift, Alt+Enter and F11 do not end it" "$(field "$result" notEnded)" "true"
  expect_eq "live $effect: a key ends it" "$(field "$result" closed)" "true"
  expect_eq "live $effect: the closing line is on the page" "$(field "$result" line)" "${closing[$effect]}"
  check "live $effect: screenshot taken" test -s "$bin/web-$effect-page.png"
done

# WebGL only on a hardware GPU: here, under SwiftShader, the 2D canvas; WebGL, when a test asks
# for it, draws what the 2D canvas does but for the rounding of the smooth step's blend.
result=$(node "$e2e/browser_webgl.js" "$url" "$work/final" 2>&1 | tail -n 1)
webgl_rows=("renderer|^ANGLE .*SwiftShader" "chosen|^2d$" "asked|^webgl$" "sameSize|^true$")
for row in "${webgl_rows[@]}"; do
  expect_match "webgl: ${row%%|*} ($result)" "$(field "$result" "${row%%|*}")" "${row#*|}"
done
check "webgl: the whole canvas lit ($result)" test "$(field "$result" lit)" == "$(field "$result" pixels)"
check "webgl: within 8 levels of the 2D canvas ($result)" test "$(field "$result" largest)" -le 8
check "webgl: at most 1 pixel in 20 more than 2 levels apart ($result)" test "$(($(field "$result" apart) * 20))" -le "$(field "$result" pixels)"
# The 2D canvas is the native window painter's picture, byte for byte.
"$bin/painted_canvas" sharp "$(field "$result" width)" "$(field "$result" height)" <"$work/final.picture" >"$work/final.native"
check "the 2D canvas is the native window's sharp picture, byte for byte" cmp "$work/final.native" "$work/final.canvas"

# Hidden and shown again: nothing presented while hidden; then the pictures at once and the
# pace kept, no burst (the adapter's clock went on; what was missed is jumped over).
# A busy machine can hold the page's first picture back past the bound: one more try then.
for try in 1 2; do
  result=$(node "$e2e/browser_hidden.js" "$url?effect=trails&seed=5" 2>&1 | tail -n 1)
  back=$(field "$result" backAfterMs)
  [[ $back =~ ^[0-9]+$ ]] && [ "$back" -lt 500 ] && within_percent "$(field "$result" rateAfter)" 2500 && break
  echo "hidden, try $try: $result (load average $(cut -d' ' -f1 /proc/loadavg))"
done
expect_eq "hidden: the page was hidden" "$(field "$result" wasHidden)" "true"
expect_eq "hidden: nothing presented meanwhile" "$(field "$result" shownWhileHidden)" 0
check "hidden: pictures again within half a second ($result)" test "$(field "$result" backAfterMs)" -lt 500
rate=$(field "$result" rateAfter)
if within_percent "$rate" 2500; then pass; else fail "hidden: $rate passes a second after it was shown again, expected 2500 within 1 % ($result)"; fi
fi

if [ "$part" == app ]; then
# The page as an app: installable, the screen kept on only while pictures are shown in front,
# and after one visit it loads with its server stopped (its own server, stopped by the script).
result=$(node "$e2e/browser_app.js" "$bin/web" 2>&1 | tail -n 1)
app_rows=("error|" "drawn|true" "installErrors|" "manifestErrors|" "lockShown|held" "hidden|true" "shownAgain|true" "closed|true" "controlled|true" "lockHidden|released" "lockShownAgain|held"
          "lockEnded|released" "offlineState|running" "offlineChooser|true")
for row in "${app_rows[@]}"; do
  expect_eq "app: ${row%%|*} ($result)" "$(field "$result" "${row%%|*}")" "${row#*|}"
done
check "app: the picture shows with the server stopped ($result)" test "$(field "$result" offlineLitPixels)0" -gt 1000000
fi

finish
