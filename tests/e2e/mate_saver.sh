#!/usr/bin/env bash
# Under MATE's screensaver daemon: make install's entries are its themes "screensavers-plasma"
# and "screensavers-trails"; activated, the daemon runs the program through its link in
# /usr/libexec/xscreensaver and the screen shows it; deactivated, the program ends with exit 0
# and the desktop is as before. The daemon runs on an X server, a private D-Bus bus and dconf
# settings of the test's own; /usr/libexec/xscreensaver is an empty folder of the test's own
# mount namespace, so the install there touches nothing outside it. Skips (exit 77) where the
# daemon, D-Bus or a mount namespace is missing.
# usage: mate_saver.sh SOURCE_DIR BUILD_DIR
skip() { echo "SKIP: $*"; exit 77; }
for tool in mate-screensaver mate-screensaver-command dbus-daemon gsettings unshare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (mate-screensaver, dbus, libglib2.0-bin, util-linux)"
done
compgen -G '/usr/lib/*/gio/modules/libdconfsettings.so' >/dev/null ||
  skip "dconf's settings backend is not installed (dconf-gsettings-backend)"
if [ -z "${MATE_SAVER_OWN_MOUNTS:-}" ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
  unshare --mount "${as_root[@]}" true 2>/dev/null || skip "no mount namespace of our own (unshare --mount)"
  MATE_SAVER_OWN_MOUNTS=1 exec unshare --mount --propagation private "${as_root[@]}" "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
src=$1 build=$2
mkdir -p /usr/libexec/xscreensaver
mount -t tmpfs -o mode=755 tmpfs /usr/libexec/xscreensaver || { fail "an empty /usr/libexec/xscreensaver"; finish; exit 1; }

prefix=$work/prefix
make -s -C "$src" install BUILD="$build" PREFIX="$prefix" >"$work/install.log" 2>&1
expect_eq "make install: exit code ($(tail -n 3 "$work/install.log"))" "$?" 0

# The installed programs behind wrappers that keep each one's pid, output and exit code: the
# daemon still runs the entry's command through the link.
for program in plasma trails; do
  mv "$prefix/bin/$program" "$prefix/bin/$program-real"
  cat >"$prefix/bin/$program" <<EOF
#!/bin/sh
trap 'stopped=1; kill -TERM "\$child"' TERM
"$prefix/bin/$program-real" "\$@" >"$work/$program.out" 2>"$work/$program.err" &
child=\$!
echo "\$child" >"$work/$program.pid"
wait "\$child"; status=\$?
[ -n "\${stopped:-}" ] && { wait "\$child"; status=\$?; }
echo "\$status" >"$work/$program.exit"
EOF
  chmod 755 "$prefix/bin/$program"
done

own_x 1280x720
# Something on the screen to come back: the trails picture in an image viewer's window.
display -geometry +100+50 "$src/docs/trails.png" &
end_at_exit $!
wait_for 'xwininfo -root -tree | grep -q trails.png' 10
sleep 0.5
grab root "$work/desktop.png"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
  XDG_RUNTIME_DIR=$work/run XDG_DATA_DIRS=$prefix/share:/usr/share GSETTINGS_BACKEND=dconf
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
end_at_exit "$(cat "$work/bus.pid")"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
gsettings set org.mate.screensaver lock-enabled false
check "the settings are dconf's" test -s "$XDG_CONFIG_HOME/dconf/user"

for program in plasma trails; do
  # The theme chosen as the daemon's preferences choose it.
  gsettings set org.mate.screensaver mode single
  gsettings set org.mate.screensaver themes "['screensavers-$program']"
  expect_eq "$program: the theme is set" "$(gsettings get org.mate.screensaver themes)" "['screensavers-$program']"

  mate-screensaver --debug >"$work/$program.log" 2>&1 &
  daemon=$!
  end_at_exit "$daemon"
  check "$program: the daemon takes commands" wait_for 'mate-screensaver-command --query >/dev/null 2>&1' 10
  mate-screensaver-command --activate >>"$work/commands" 2>&1
  expect_eq "$program: --activate exit code" "$?" 0
  check "$program: the daemon runs the entry's command" \
    wait_for "grep -q \"Setting command for job: '/usr/libexec/xscreensaver/$program --root'\" '$work/$program.log'" 10
  check "$program: the program starts" wait_for "[ -s '$work/$program.pid' ]" 10
  sleep 1.5
  moved=$(changes_within root 0.5)
  cp "$work/first.png" "$work/$program-saver.png"
  check "$program: the screen shows the moving picture ($moved pixels moved)" more_than "$moved" 500
  # Plasma's field is blue; trails is lit by its brush.
  lit=$(brightest "$work/first.png")
  check "$program: the screen is lit (up to $lit)" test "$lit" -gt 100

  mate-screensaver-command --deactivate >>"$work/commands" 2>&1
  expect_eq "$program: --deactivate exit code" "$?" 0
  check "$program: deactivating ends the program" wait_for "[ -s '$work/$program.exit' ]" 5
  expect_eq "$program: exit code" "$(cat "$work/$program.exit" 2>/dev/null)" 0
  expect_eq "$program: nothing on stderr" "$(cat "$work/$program.err" 2>/dev/null)" ""
  expect_eq "$program: the closing line" "$(cat "$work/$program.out" 2>/dev/null)" "${closing[$program]}"
  sleep 1
  grab root "$work/$program-after.png"
  expect_eq "$program: the desktop is as before (pixels differing)" \
    "$(pixels_differ "$work/desktop.png" "$work/$program-after.png")" 0
  kill "$daemon"
  wait_exit "$daemon" 5 >/dev/null
done
[ "$failures" -eq 0 ] || { cat "$work/install.log" "$work/commands"; grep -i -E 'job|child|theme|command' "$work"/*.log | head -40; } >&2
[ -z "${MATE_SAVER_SHOTS:-}" ] || cp "$work"/*-saver.png "$work"/*-after.png "$work/desktop.png" "$MATE_SAVER_SHOTS"
finish
