#!/usr/bin/env bash
# Headless runs under valgrind report no errors and no leaks. (valgrind computes x87
# arithmetic in double precision, so no picture made here is compared.)
# usage: valgrind.sh VALGRIND BUILD_DIR
source "$(dirname "$0")/lib.sh"
valgrind=$1 bin=$2
run() {
  "$valgrind" --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    "$@" >"$work/out" 2>"$work/err"
}
for command in "plasma --display=none --steps=3 --screenshot=$work/p.png --record=$work/p.gif" \
               "trails --display=none --seed=1 --steps=300 --speed=2500 --screenshot=$work/t.png --record=$work/t.gif" \
               "plasma --display=none --steps=1 --screenshot=/dev/full" \
               "plasma --steps=0"; do
  # shellcheck disable=SC2086
  run "$bin/"$command; rc=$?
  check "valgrind finds nothing in: $command (exit $rc)" test "$rc" -ne 99
  check "valgrind reports nothing in: $command" test ! -s "$work/err" -o "$rc" -ne 0
done
finish
