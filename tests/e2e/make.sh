#!/usr/bin/env bash
# What make prints: make plasma with nothing to build prints only the program's own output,
# and make test's runner ends with one line summing up every run, failures included.
# usage: make.sh SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/lib.sh"
src=$1 build=$2

out=$(cd "$src" && make plasma BUILD="$build" ARGS=--version 2>&1)
expect_eq "make plasma with nothing to build prints only the program" "$out" "plasma $("$build/plasma" --version | cut -d' ' -f2)"

# Two runs of ctest: one with a passing and a failing test, one with two passing.
mkdir -p "$work/one" "$work/two" "$work/none"
printf 'add_test(ok true)\nadd_test(bad false)\n' >"$work/one/CTestTestfile.cmake"
printf 'add_test(a true)\nadd_test(b true)\nset_tests_properties(a b PROPERTIES LABELS unit)\nadd_test(c false)\n' \
  >"$work/two/CTestTestfile.cmake"
touch "$work/none/CTestTestfile.cmake"
# runs | last line | exit code
while IFS='|' read -r runs last code; do
  # shellcheck disable=SC2086  # the runs are words
  "$src/scripts/run_tests.sh" 2 $runs >"$work/out" 2>&1
  expect_eq "$runs: exit code" "$?" "$code"
  expect_eq "$runs: the last line" "$(tail -n 1 "$work/out")" "$last"
done <<TABLE
$work/one $work/two:unit|3 passed, 1 failed|1
$work/two:unit|2 passed, 0 failed|0
$work/two:unit $work/none|2 passed, 1 failed|1
TABLE
finish
