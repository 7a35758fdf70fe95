#!/bin/sh
# Runs in a tmux pane as a non-interactive shell, which leaves the terminal as the program
# left it: records the terminal modes before and after, the program's pid and exit code,
# and any input left over for the shell.
# usage: pane_run.sh FOLDER COMMAND
folder=$1 command=$2
trap 'true' INT  # caught, not ignored: the program still gets SIGINT
stty -a >"$folder/before"
sh -c 'echo $$ >"$1/pid"; eval "exec $2"' sh "$folder" "$command"
echo $? >"$folder/rc.part"
stty -a >"$folder/after"
stty -icanon min 0 time 2
cat >"$folder/left"
stty icanon
mv "$folder/rc.part" "$folder/rc"
exec sleep 600
