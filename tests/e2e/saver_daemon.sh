#!/usr/bin/env bash
# Under the real X screensaver daemon: its entry "plasma --root" shows plasma on the saver's
# window, and deactivating ends it with exit 0 and nothing on stderr. Skips (exit 77) where
# the daemon is not installed. The daemon refuses to run hacks as root, so as root it runs
# as nobody.
# usage: saver_daemon.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
bin=$1
skip() { echo "SKIP: $*"; exit 77; }
for tool in xscreensaver xscreensaver-command; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian's xscreensaver package)"
done
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || skip "setpriv is missing, and the daemon will not run as root"
  id nobody >/dev/null 2>&1 || skip "there is no user nobody to run the daemon as"
  as_user=(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups)
fi
own_x 1280x720

# The daemon's home: its settings, a copy of the program it may run wherever the build
# lives, and a wrapper that keeps the program's stderr and exit code.
home=$work/home
mkdir -p "$home"
cp "$bin/plasma" "$home/plasma"
cat >"$home/hack" <<EOF
#!/bin/sh
trap 'stopped=1; kill -TERM "\$child"' TERM
"$home/plasma" "\$@" >"$home/hack.out" 2>"$home/hack.err" &
child=\$!
wait "\$child"; status=\$?
[ -n "\${stopped:-}" ] && { wait "\$child"; status=\$?; }
echo "\$status" >"$home/hack.exit"
EOF
chmod 755 "$home/hack" "$home/plasma"
cat >"$home/.xscreensaver" <<EOF
mode: one
selected: 0
lock: False
fade: False
unfade: False
splash: False
programs: $home/hack --root \\n
EOF
[ -n "${XAUTHORITY:-}" ] && cp "$XAUTHORITY" "$home/.Xauthority"
chmod 755 "$work"
[ ${#as_user[@]} -gt 0 ] && chown -R nobody "$home"
run_as() { env HOME="$home" XAUTHORITY="$home/.Xauthority" PATH=/usr/bin:/bin "${as_user[@]}" "$@"; }

run_as xscreensaver --no-splash --log "$home/log" >"$home/daemon.out" 2>&1 &
end_at_exit $!
# A command sent while the daemon is still starting can stall it, so the first waits for
# the daemon's own window; the timeouts guard against a hang.
saver_command() { run_as timeout 5 xscreensaver-command "$@" >>"$home/command.out" 2>&1; }
wait_for 'xwininfo -root -children 2>/dev/null | grep -q "XScreenSaver Daemon"' 30
if ! wait_for 'saver_command -version' 10; then
  fail "the daemon answers: $(cat "$home/command.out"; grep -v '###' "$home/log" 2>/dev/null)"
fi
saver_command -activate
check "the daemon runs the entry" wait_for 'grep -q "forked \"$home/hack --root\"" "$home/log"' 10
sleep 1.5
saver=$(grep -o 'forked "[^"]*" in pid [0-9]* on window 0x[0-9a-f]*' "$home/log" | tail -n 1 | awk '{print $NF}')
check "the daemon names its window ($saver)" test -n "$saver"

# What the screen shows is the saver's window: plasma's picture, moving.
moved=$(changes_within root 0.3)
check "the screen shows the moving picture ($moved pixels moved)" more_than "$moved" 100000
lit=$(convert "$work/first.png" -crop 640x480+320+120 -channel B -separate -format "%[fx:int(255*maxima)]" info:)
check "the picture is plasma's blue (blue up to $lit)" test "$lit" -gt 100
check "the saver's window is no drop target of ours" bash -c "! xprop -id '$saver' XdndAware | grep -q '='"

saver_command -deactivate
check "deactivating ends plasma" wait_for '[ -s "$home/hack.exit" ]' 5
expect_eq "deactivated: exit code" "$(cat "$home/hack.exit" 2>/dev/null)" 0
expect_eq "deactivated: nothing on stderr" "$(cat "$home/hack.err" 2>/dev/null)" ""
expect_eq "deactivated: the closing line" "$(cat "$home/hack.out" 2>/dev/null)" "${closing[plasma]}"
finish
