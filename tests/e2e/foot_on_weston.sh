#!/usr/bin/env bash
# foot, a Wayland-only terminal, running a command inside weston's X11 backend on $DISPLAY
# (its kiosk shell: foot fills the 1200 x 780 output; the X11 backend gives a seat, so keys
# typed into weston's window reach foot). Weston's window is named TITLE; weston ends with foot.
# usage: foot_on_weston.sh TITLE COMMAND [ARG]...
title=$1; shift
runtime=$(mktemp -d)
socket=wayland-foot-$$
XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --shell=kiosk-shell.so --use-pixman --width=1200 --height=780 \
  --socket="$socket" --no-config >"$runtime/weston.log" 2>&1 &
weston_pid=$!
trap 'kill "$foot_pid" "$weston_pid" 2>/dev/null; wait; rm -rf "$runtime"' EXIT
for _ in $(seq 200); do [ -S "$runtime/$socket" ] && break; sleep 0.05; done
# Weston names no window of its own; its log gives the id.
xdotool set_window --name "$title" "$(sed -n 's/.* window id \([0-9]*\).*/\1/p' "$runtime/weston.log")"
# The pointer hidden while typing: weston draws it into the picture.
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket foot -o colors.background=000000 \
  -o mouse.hide-when-typing=yes "$@" &
foot_pid=$!
wait "$foot_pid"
