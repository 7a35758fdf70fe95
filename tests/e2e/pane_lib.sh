# Shared by the scripts that drive the programs in a real terminal: a private tmux
# server with one 100 x 40 pane that runs a command under pane_run.sh.
# Needs lib.sh sourced first, and $bin set.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
server="term-e2e-$$"
tm() { tmux -L "$server" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
environment="env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LANG=C.UTF-8 COLORTERM=truecolor TERM=tmux-256color"

# start COMMAND: a fresh session whose pane runs the command under pane_run.sh.
start() {
  tm kill-server 2>/dev/null
  rm -f "$work"/{pid,rc,rc.part,before,after,left}
  new_session "$environment $here/pane_run.sh $work '$1'"
}
# new_session COMMAND: a fresh 100 x 40 session e2e running the command. A server just killed
# may still be exiting on a busy machine: then the session is refused ("server exited
# unexpectedly"), and is asked for again.
new_session() {
  local tries=0
  until tm new-session -d -x 100 -y 40 -s e2e "$1" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 20 ] || { echo "tmux: no new session" >&2; return 1; }
    sleep 0.1
  done
}
state() { tm display -p -t e2e '#{alternate_on} #{cursor_flag}'; }
cells() { tm capture-pane -p -e -N -t e2e | "$here/pane_cells.pl"; }
# The terminal modes before and after, apart from the size a resize changes.
same_modes() { cmp -s <(sed 's/rows [0-9]*; columns [0-9]*;//' "$work/before") <(sed 's/rows [0-9]*; columns [0-9]*;//' "$work/after"); }
