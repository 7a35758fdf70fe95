#!/usr/bin/env bash
# Hostile inputs, signals and environments, one row each: the command, its exit code, the
# one line it leaves on standard error, and what must be on disk afterwards. Each command
# runs in a fresh empty folder with P=plasma and T=trails, under a guard against a hang.
# usage: xvfb-run -a -s '-screen 0 1920x1080x24' robust.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$(cd "$1" && pwd)
source "$(dirname "$0")/pane_lib.sh"
closing="Plasma: a still sine field set in motion by palette rotation."
hint="(see 'plasma --help')"

# Checks for the disk afterwards, run in the row's folder.
no_temporary() { ! ls -A | grep -q '^\.'; }
is_png() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' ')" == 89504e47 ]; }
is_gif() { [ "$(head -c 6 "$1")" == GIF89a ]; }
# only FILE...: the folder holds exactly these files (none when no FILE is given).
only() { [ "$(ls -A | tr '\n' ' ')" == "$*${*:+ }" ]; }

# row NAME RC STDERR COMMAND [AFTER]: runs COMMAND with bash in a fresh folder (guarded to
# 20 s), then checks the exit code, that standard error is exactly STDERR, and that AFTER
# holds in the folder.
row() {
  local name=$1 rc=$2 line=$3 command=$4 after=${5:-true} got
  rm -rf "$work/d" && mkdir "$work/d"
  (cd "$work/d" && P=$bin/plasma T=$bin/trails timeout -k 2 20 bash -c "$command" >"$work/stdout" 2>"$work/stderr")
  got=$?
  expect_eq "$name: exit code" "$got" "$rc"
  expect_eq "$name: standard error" "$(cat "$work/stderr")" "$line"
  (cd "$work/d" && eval "$after") || fail "$name: afterwards: $after"
}

# 4. A value-taking option takes no empty value and no following option.
row "record swallowing an option" 2 "plasma: --record: needs a value (--record=VALUE) $hint" \
  '$P --display=none --steps=3 --record --screenshot=z.png' 'only'
row "empty separate value" 2 "plasma: --screenshot: needs a value (--screenshot=VALUE) $hint" \
  '$P --display=none --steps=3 --screenshot ""' 'only'
row "empty joined value" 2 "plasma: --screenshot: needs a value (--screenshot=VALUE) $hint" \
  '$P --display=none --steps=3 --screenshot= x.png' 'only'
row "empty steps" 2 "plasma: --steps: needs a value (--steps=VALUE) $hint" '$P --display=none --steps= 5' 'only'
row "a value that begins with a dash" 0 "" '$P --display=none --steps=3 --record=-x >/dev/null' 'only -x && is_gif ./-x'

# 14. The project's own wording for flags given values and for '--'.
row "help with a value" 2 "plasma: --help: takes no value (it is a flag: give it alone) $hint" '$P --help=foo'
row "fullscreen with a value" 2 "plasma: --fullscreen: takes no value (it is a flag: give it alone) $hint" \
  '$P --fullscreen=maybe'
row "version with a value" 2 "plasma: --version: takes no value (it is a flag: give it alone) $hint" '$P --version=1'
row "an option after --" 2 \
  "plasma: unexpected argument '--steps=1' ('--' ends the options, and no file names or words are taken) $hint" \
  '$P -- --steps=1'

finish
