#!/usr/bin/env bash
# The effects see the adapter, never a display: no header in an effect's folder reaches a
# display's folder or the display settings, through any chain of includes.
# usage: layers.sh SOURCE_DIR CXX
source "$(dirname "$0")/lib.sh"
src=$1 cxx=$2

for header in "$src"/src/plasma/*.h "$src"/src/trails/*.h; do
  name=${header#"$src/src/"}
  if ! deps=$("$cxx" -std=c++20 -I"$src/src" -MM -x c++ "$header" 2>&1); then
    fail "$name: $deps"
    continue
  fi
  reached=$(tr ' \\' '\n\n' <<<"$deps" | grep -E 'src/screen/(window|terminal|wayland|web|recording|none)/|display_settings\.h|screen/options\.h' | sort -u)
  expect_eq "$name reaches no display" "$reached" ""
done
finish
