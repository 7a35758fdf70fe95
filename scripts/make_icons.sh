#!/usr/bin/env bash
# The application icons, cut from the programs' own screenshots (those of the README):
# scripts/make_icons.sh BUILD_DIR ICONS_DIR writes ICONS_DIR/SIZExSIZE/apps/PROGRAM.png.
set -euo pipefail
build=$1 icons=$2
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
"$build/plasma" --display=none --steps=40 --screenshot="$shots/plasma.png" >/dev/null
"$build/trails" --display=none --seed=99 --steps=10001 --screenshot="$shots/trails.png" >/dev/null
# PROGRAM LEFT TOP ROWS: the square cut from each screenshot (rows, and 6/5 as many columns).
while read -r program left top rows; do
  for size in 48 128 256; do
    mkdir -p "$icons/${size}x$size/apps"
    "$build/make_icon" "$shots/$program.png" "$size" "$left" "$top" "$rows" "$icons/${size}x$size/apps/$program.png"
  done
done <<'CROPS'
plasma 0 0 120
trails 70 25 150
CROPS
