#!/usr/bin/env bash
# The shell library's own promises, where no other script would notice them broken: X servers
# started at once each get a display of their own, the cleanup at exit ends what was
# registered with it, and the /proc figures tell a busy process from an idle one.
# usage: lib_test.sh
source "$(dirname "$0")/lib.sh"

# Three servers started at the same moment: three displays, each taking connections.
for i in 1 2 3; do
  (start_x 320x240 && echo "$x_display $x_pid" >"$work/x$i") &
done
wait
displays=()
for i in 1 2 3; do
  read -r display server <"$work/x$i" || { fail "server $i started"; continue; }
  end_at_exit "$server"
  displays+=("$display")
  check "server $i on $display takes a connection" xwininfo -display "$display" -root >/dev/null
done
expect_eq "three displays" "$(printf '%s\n' "${displays[@]}" | sort -u | wc -l)" 3

# A script's cleanup: its commands run, its processes end, its folder goes.
cat >"$work/script.sh" <<END
source "$e2e/lib.sh"
sleep 60 & end_at_exit \$!
echo "\$! \$work" >"$work/script.out"
at_exit 'touch "$work/ran"'
exit 3
END
bash "$work/script.sh"
expect_eq "the script's exit code is kept" "$?" 3
read -r sleeper folder <"$work/script.out"
check "the registered command ran" test -f "$work/ran"
check "the registered process is gone" wait_for "! kill -0 $sleeper 2>/dev/null" 2
check "the script's folder is gone" test ! -e "$folder"

# cpu_over: a process that writes as fast as it can, one that sleeps, one that is gone.
yes >/dev/null & busy=$!
sleep 30 & idle=$!
end_at_exit "$busy" "$idle"
{ read -r busy_share _ busy_kb; read -r idle_share idle_wakes idle_kb; read -r gone; } < <(cpu_over 1 "$busy" "$idle" 999999999)
check "a busy process uses the CPU ($busy_share %)" more_than "$busy_share" 10
check "and writes ($busy_kb KB a second)" more_than "$busy_kb" 1000
expect_eq "an idle process: no CPU, wake-ups or writes" "$idle_share $idle_wakes $idle_kb" "0.000000000 0.000000000 0.000000000"
expect_eq "a process that is gone: zeros" "$gone" "0.000000000 0.000000000 0.000000000"
finish
