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
# The adapter's refresh loop presents a picture source and never reaches the Vga, which hands
# its timing to the loop: the dependency runs one way.
for file in "$src"/src/adapter/refresh_loop.h "$src"/src/adapter/refresh_loop.cpp; do
  reached=$("$cxx" -std=c++20 -I"$src/src" -MM -x c++ "$file" 2>&1 | tr ' \\' '\n\n' | grep -c "adapter/vga\.h")
  expect_eq "${file#"$src/src/"} does not reach adapter/vga.h" "$reached" 0
done
finish
