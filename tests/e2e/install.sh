#!/usr/bin/env bash
# make install puts the programs and manual pages under DESTDIR/PREFIX, and make
# uninstall removes exactly those; each manual page names every flag of --help.
# usage: install.sh SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/lib.sh"
src=$1 build=$2
make -s -C "$src" install BUILD="$build" DESTDIR="$work/root" PREFIX=/opt/fx >/dev/null 2>&1; rc=$?
expect_eq "make install exit code" "$rc" 0
expect_eq "installed files" "$(cd "$work/root" && find . -type f | sort | tr '\n' ' ')" \
  "./opt/fx/bin/plasma ./opt/fx/bin/trails ./opt/fx/share/man/man6/plasma.6 ./opt/fx/share/man/man6/trails.6 "
expect_eq "installed program runs" "$("$work/root/opt/fx/bin/plasma" --version)" "plasma 1.0.0"
touch "$work/root/opt/fx/bin/keep-me"
make -s -C "$src" uninstall BUILD="$build" >/dev/null 2>&1; rc=$?
expect_eq "make uninstall exit code" "$rc" 0
expect_eq "uninstall removes exactly what was installed" "$(cd "$work/root" && find . -type f)" "./opt/fx/bin/keep-me"

for program in plasma trails; do
  page="$src/docs/man/$program.6"
  for flag in $("$build/$program" --help | grep -o -E '^  --[a-z-]+' | sort -u); do
    check "$program.6 describes $flag" grep -q -- "${flag//-/\\\\-}" "$page"
  done
  check "$program.6 is well-formed roff" bash -c "LC_ALL=C.UTF-8 man --warnings -l '$page' 2>&1 >/dev/null | grep -v '^$' | (! grep .)"
done
finish
