#!/usr/bin/env bash
# The effects see the adapter, never a display: no file in an effect's folder reaches, through
# any chain of includes, anything of src/ but the adapter, the numeric layer, its own folder
# and the description a program hands the command line (shell/program_info.h); a program's
# options may also reach the command line's reader and the display settings it fills.
# usage: layers.sh SOURCE_DIR CXX
source "$(dirname "$0")/lib.sh"
src=$1 cxx=$2

for effect in plasma trails; do
  for file in "$src"/src/$effect/*.h "$src"/src/$effect/*.cpp; do
    name=${file#"$src/src/"}
    # A program's own options are read by the command line, into its settings.
    allowed='^$'
    [[ $name == *_program.* ]] && allowed='^shell/options\.h$|^displays/display_settings\.h$'
    if ! deps=$("$cxx" -std=c++20 -I"$src/src" -MM -x c++ "$file" 2>&1); then
      fail "$name: $deps"
      continue
    fi
    reached=$(tr ' \\' '\n\n' <<<"$deps" | grep "$src/src/" | sed "s#^$src/src/##" |
              grep -vE "^(adapter|numeric|$effect)/|^shell/program_info\.h$|$allowed" | sort -u)
    expect_eq "$name reaches only the adapter" "$reached" ""
  done
done

# A unit is a header with its source file beside it: src/DIR/NAME.h and src/DIR/NAME.cpp.
unit_of() { local path=${1#"$src/src/"}; echo "${path%.*}"; }
# The units a file includes directly, one a line.
includes_of() {
  sed -nE 's/^#include "([^"]+)\.h".*/\1/p' "$1" | sort -u
}
declare -A includes=()
while read -r file; do
  unit=$(unit_of "$file")
  includes[$unit]+=$(includes_of "$file")$'\n'
done < <(find "$src/src" -name '*.h' -o -name '*.cpp')

# Two pairs lean on each other on purpose: the fast path falls back to the reference
# iteration's functions, which chooses it; the soft type's private header is its own.
known_pairs="trails/fast_path <-> trails/trails numeric/soft_extended <-> numeric/soft_extended_internal "
circles=""
for unit in "${!includes[@]}"; do
  while read -r other; do
    [ -n "$other" ] && [ "$other" != "$unit" ] || continue
    pair="$unit <-> $other "
    grep -qxF "$unit" <<<"${includes[$other]:-}" && [[ $unit < $other ]] && [[ $known_pairs != *"$pair"* ]] &&
      circles+=$pair
  done <<<"${includes[$unit]}"
done
expect_eq "no two units of src/ include each other" "$circles" ""

# The display folders; window_drawing/ is what the windows share, not a display.
displays_reached() {
  grep -oE '^displays/[a-z0-9]+/' <<<"${includes[$1]}" | grep -v '^displays/window_drawing/' | sort -u
}
crossing=""
for unit in "${!includes[@]}"; do
  # The choosers: the programs' (with its stand-in for the windows in a build without them, and
  # the Windows build's), and the page's main (its canvas, or none for a headless run).
  [[ $unit == shell/display_chooser || $unit == shell/no_window || $unit == shell/display_chooser_windows ||
     $unit == main/page_main ]] && continue
  # The Windows screensaver's main reaches that display's settings and arguments, and no other display.
  [[ $unit == main/saver_main && $(displays_reached "$unit") == displays/windows/ ]] && continue
  reached=$(displays_reached "$unit")
  own=$(grep -oE '^displays/[a-z0-9]+/' <<<"$unit/" | head -n 1)
  others=$(grep -vxF "$own" <<<"$reached" | grep -c . || true)
  [ "$others" -gt 0 ] && crossing+="$unit "
done
expect_eq "only the chooser reaches another display's folder" "$crossing" ""

# Nothing includes upwards: the adapter, the outputs and the displays never reach the shell or
# a main, and the shell never reaches a main (a program's options are handed to the shell).
upwards=""
rank() {
  case $1 in
    numeric/*|process/*) echo 0 ;; adapter/*) echo 1 ;; outputs/*|plasma/*|trails/*) echo 2 ;; displays/*) echo 3 ;;
    shell/*) echo 4 ;; main/*) echo 5 ;; *) echo 9 ;;
  esac
}
for unit in "${!includes[@]}"; do
  [[ $unit == *_program ]] && continue
  while read -r other; do
    [ -n "$other" ] || continue
    [ "$(rank "$other")" -ge 4 ] && [ "$(rank "$other")" -gt "$(rank "$unit")" ] && upwards+="$unit -> $other "
  done <<<"${includes[$unit]}"
done
expect_eq "nothing below the shell includes the shell or a main" "$upwards" ""
finish
