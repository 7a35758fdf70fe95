#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix beside it (made on first use, headless);
# exit 77 with one line where Wine cannot start.
# With --text, standard output's line ends are Unix ones, for scripts that compare lines.
# usage: windows_wine.sh [--text] PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
text=
[ "${1:-}" = --text ] && { text=yes; shift; }
program=$1
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$program")" && pwd)/wine} WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if ! command -v wine >/dev/null; then
  echo "skipped: wine is not installed (scripts/deps.sh windows)"
  exit 77
fi
# Made once, by whichever run comes first; the server saves the registry as it ends.
if [ ! -f "$WINEPREFIX/.ready" ]; then
  mkdir -p "$WINEPREFIX"
  # shellcheck disable=SC2016
  if ! flock "$WINEPREFIX/.making" bash -c \
       '[ -f "$WINEPREFIX/.ready" ] || { wineboot -i && wineserver -w && touch "$WINEPREFIX/.ready"; }' >/dev/null 2>&1; then
    echo "skipped: wine cannot start here (wineboot -i failed in $WINEPREFIX)"
    exit 77
  fi
fi
[ -z "$text" ] && exec wine "$@"
wine "$@" | tr -d '\r'
exit "${PIPESTATUS[0]}"
