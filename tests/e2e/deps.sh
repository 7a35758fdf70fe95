#!/usr/bin/env bash
# scripts/deps.sh as a user who cannot become root (no sudo; as root also a user whom sudo
# refuses), on a machine where nothing is installed: one line naming the packages of the asked
# list, exit 1, no prompt; and its lists hold what each step needs.
# usage: deps.sh SOURCE_DIR
source "$(dirname "$0")/lib.sh"
src=$1
# A dpkg database with nothing installed, and a PATH with the script's tools and no sudo.
mkdir -p "$work/admin/info" "$work/admin/updates" "$work/bin"
touch "$work/admin/status" "$work/admin/available"
for tool in bash env dpkg-query grep id basename; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
# A copy the other user can read wherever the clone is (in /root, say, mode 700).
cp "$src/scripts/deps.sh" "$work/deps.sh"
chmod -R a+rX "$work"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if ! command -v setpriv >/dev/null; then echo "skipped: setpriv (util-linux) is missing"; exit 0; fi
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# run_as_user LIST: the copy, as that user, for the given list; out, err and code in $work.
run_as_user() {
  "${as_user[@]}" env -i PATH="$work/bin" DPKG_ADMINDIR="$work/admin" "$work/deps.sh" "$1" \
    </dev/null >"$work/out" 2>"$work/err"
  echo $? >"$work/code"
}
# expect_hint NAME: exit 1, nothing on standard output, and one line saying what to run as root.
expect_hint() {
  expect_eq "$1: exit code" "$(cat "$work/code")" 1
  expect_eq "$1: nothing on standard output" "$(cat "$work/out")" ""
  expect_eq "$1: one line on standard error" "$(wc -l <"$work/err")" 1
  expect_match "$1: the line says what to run as root" "$(cat "$work/err")" \
    "^deps.sh: missing packages; as root run: apt-get install --no-install-recommends "
}

# list | packages it must name | packages it must not name
while IFS='|' read -r list must must_not; do
  run_as_user "$list"
  expect_hint "$list"
  named=" $(sed 's/.*--no-install-recommends //' "$work/err") "
  for package in $must; do check "$list names $package" test "${named/ $package /}" != "$named"; done
  for package in $must_not; do check "$list leaves out $package" test "${named/ $package /}" == "$named"; done
done <<'TABLE'
build|cmake g++ libsdl2-dev libpng-dev libx11-dev libavcodec-dev libavformat-dev libwebp-dev|libgtest-dev libgif-dev debhelper xvfb libbenchmark-dev ffmpeg
deb|cmake build-essential debhelper dpkg-dev lintian desktop-file-utils|libgtest-dev libgif-dev xvfb
test|cmake build-essential libgtest-dev libgif-dev debhelper lintian desktop-file-utils libxml2-utils xscreensaver-data xvfb openbox tmux emscripten nodejs chromium libmpfr-dev libavcodec-dev ffmpeg mate-screensaver dbus alacritty kitty screen gir1.2-vte-2.91|libbenchmark-dev konsole
bench|cmake libbenchmark-dev xvfb xdotool openbox gifsicle tmux time xscreensaver-data|debhelper
docs|cmake gifsicle|libgtest-dev
web|cmake emscripten nodejs|libgtest-dev chromium libsdl2-dev
aarch64|g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgif-dev:arm64 libmpfr-dev:arm64 libgtest-dev|libsdl2-dev xvfb
konsole|konsole|cmake xterm
TABLE

# Sudo that refuses the user: the same one line, without a password prompt.
if [ ${#as_user[@]} -gt 0 ] && command -v sudo >/dev/null; then
  ln -s "$(command -v sudo)" "$work/bin/sudo"
  run_as_user docs
  expect_hint "sudo without rights"
  rm "$work/bin/sudo"
else
  echo "skipped: sudo without rights (needs root, to be a user sudo refuses, and sudo)"
fi

"$src/scripts/deps.sh" nonsense >"$work/out" 2>&1
expect_eq "an unknown list: exit code" "$?" 2
# make test has just run it for real: everything is there, and it says nothing.
expect_eq "all installed: silent" "$("$src/scripts/deps.sh" test 2>&1)" ""
finish
