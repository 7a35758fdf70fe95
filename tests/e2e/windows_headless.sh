#!/usr/bin/env bash
# The Windows programs under Wine, headless: every golden picture, trails on both paths and a
# GIF recording byte for byte the Linux build's, and the clear line for a format it lacks.
# usage: windows_headless.sh WINDOWS_BUILD LINUX_BUILD GOLDEN_DIR
source "$(dirname "$0")/lib.sh"
win=$1 linux=$2 golden=$3
export WINEPREFIX=${WINEPREFIX:-$(cd "$win" && pwd)/wine}
wine_run() { "$(dirname "$0")/windows_wine.sh" "$@"; }

# Statically linked: each program imports only the system's own libraries.
for program in plasma.exe trails.exe plasma.scr trails.scr; do
  imports=$(x86_64-w64-mingw32-objdump -p "$win/$program" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p' | tr 'a-z' 'A-Z' |
            grep -vxE 'KERNEL32\.DLL|USER32\.DLL|GDI32\.DLL|ADVAPI32\.DLL|MSVCRT\.DLL' | tr '\n' ' ')
  expect_eq "$program imports only system libraries" "$imports" ""
done

out=$(wine_run "$win/plasma.exe" --version 2>&1); rc=$?
[ "$rc" -eq 77 ] && { echo "$out"; exit 77; }

# Wine's programs see the Unix folders through drive Z:.
shot() { wine_run "$win/$1.exe" --display=none "${@:2}" --screenshot="Z:$work/$1.png" >/dev/null 2>&1; }
shot plasma --steps=3
check "plasma's golden picture" cmp -s "$work/plasma.png" "$golden/plasma-3.png"
for case in 1-3000 1-10001 2026-7000 2026-10002; do
  seed=${case%-*} steps=${case#*-}
  for path in fast extended; do
    shot trails --seed="$seed" --steps="$steps" --exact-path="$path"
    check "trails' golden picture $case, $path path" cmp -s "$work/trails.png" "$golden/trails-$case.png"
  done
done

# Recordings: the GIF as the Linux build writes it.
wine_run "$win/plasma.exe" --display=none --steps=40 --record="Z:$work/plasma.gif" >/dev/null 2>&1
"$linux/plasma" --display=none --steps=40 --record="$work/linux.gif" >/dev/null 2>&1
check "plasma's GIF recording equals Linux's" cmp -s "$work/plasma.gif" "$work/linux.gif"
wine_run "$win/trails.exe" --display=none --seed=5 --steps=3000 --record="Z:$work/trails.gif" >/dev/null 2>&1
"$linux/trails" --display=none --seed=5 --steps=3000 --record="$work/linux.gif" >/dev/null 2>&1
check "trails' GIF recording equals Linux's" cmp -s "$work/trails.gif" "$work/linux.gif"

# What this build lacks is said in one line.
wine_run "$win/plasma.exe" --display=none --steps=3 --record="Z:$work/p.webm" >/dev/null 2>"$work/err"; rc=$?
expect_eq "WebM recording exit code" "$rc" 2
expect_match "WebM recording line" "$(tr -d '\r' <"$work/err")" "^plasma: .*records GIF only"
finish
