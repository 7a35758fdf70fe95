# Sourced after tests/e2e/lib.sh by the benchmarks that time a program beside an X server of
# its own.
# cpu_on_own_x SIZE SECONDS FILE WINDOW COMMAND...: runs the command on an Xvfb of SIZE of its
# own and appends "COMMAND_SHARE SERVER_SHARE" to FILE: the CPU share of one core of each over
# SECONDS, past the command's start (its window named WINDOW shown); exits if none appears.
cpu_on_own_x() {
  local size=$1 seconds=$2 file=$3 window=$4 me share server_share
  shift 4
  me=$(basename "$0")
  start_x "$size" || { echo "$me: Xvfb did not start" >&2; exit 1; }
  local server=$x_pid
  export DISPLAY=$x_display
  "$@" >/dev/null 2>&1 &
  local pid=$!
  if ! find_window "$window" >/dev/null; then
    kill -TERM "$pid" "$server" 2>/dev/null
    echo "$me: no $window window appeared; no figure" >&2
    exit 1
  fi
  sleep 1  # past the start-up
  { read -r share _; read -r server_share _; } < <(cpu_over "$seconds" "$pid" "$server")
  kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
  kill -TERM "$server"; wait "$server" 2>/dev/null || true
  echo "$share $server_share" >>"$file"
}
