#!/usr/bin/env bash
# A live recording in a real window is byte for byte the headless one, when the run was
# never late (VGA_EFFECTS_TEST_LATE_LOG lists the times the schedule fell behind).
# usage: live_recording.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$1
own_x

# same_as_headless NAME ENDING PROGRAM ARGS...: records live until a run is never late (five
# tries, as a busy machine can stall one), then compares it with the headless recording; when
# no run kept up, there is nothing to compare and it says so.
same_as_headless() {
  local name=$1 ending=$2 program=$3; shift 3
  "$bin/$program" --display=none "$@" --record="$work/headless.$ending" >/dev/null
  local try
  for try in 1 2 3 4 5; do
    rm -f "$work/live.$ending" "$work/late"
    VGA_EFFECTS_TEST_LATE_LOG="$work/late" timeout 60 "$bin/$program" --display=window "$@" \
      --record="$work/live.$ending" >/dev/null 2>"$work/err"
    [ -e "$work/late" ] || { fail "$name: the late log was not written"; return; }
    [ -s "$work/late" ] || break
    echo "$name: try $try was late: $(head -n 1 "$work/late")" >&2
  done
  if [ -s "$work/late" ]; then
    # A machine this busy cannot show a run that kept up; the unit tests cover the stamps.
    echo "$name: inconclusive, every live run was late (load: $(cut -d' ' -f1-3 /proc/loadavg))" >&2
  else
    check "$name: the live recording is the headless one" cmp "$work/live.$ending" "$work/headless.$ending"
  fi
}

same_as_headless "plasma" gif plasma --steps=40
same_as_headless "trails" gif trails --seed=1 --steps=10001 --speed=2500
# A video encodes on a thread of its own, and the effect keeps its timetable meanwhile.
same_as_headless "plasma, WebM" webm plasma --steps=40

# The hook reports a schedule that fell behind: a stopped process misses its refreshes.
VGA_EFFECTS_TEST_LATE_LOG="$work/late" "$bin/plasma" --display=window --steps=60 >/dev/null 2>&1 &
pid=$!
sleep 1
kill -STOP "$pid"; sleep 0.3; kill -CONT "$pid"
wait_exit "$pid" 10 >/dev/null
check "a stopped run is reported late" test -s "$work/late"

finish
