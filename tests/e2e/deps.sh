#!/usr/bin/env bash
# scripts/deps.sh as a user who cannot become root, on a machine where nothing is installed:
# one line naming the packages of the asked list, exit 1; and its lists hold what each step needs.
# usage: deps.sh SOURCE_DIR
source "$(dirname "$0")/lib.sh"
src=$1
# A dpkg database with nothing installed, and a PATH with the script's tools and no sudo.
mkdir -p "$work/admin/info" "$work/admin/updates" "$work/bin"
touch "$work/admin/status" "$work/admin/available"
for tool in bash env dpkg-query grep id basename; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
chmod -R a+rX "$work"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if ! command -v setpriv >/dev/null; then echo "skipped: setpriv (util-linux) is missing"; exit 0; fi
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# list | packages it must name | packages it must not name
while IFS='|' read -r list must must_not; do
  "${as_user[@]}" env -i PATH="$work/bin" DPKG_ADMINDIR="$work/admin" "$src/scripts/deps.sh" "$list" \
    >"$work/out" 2>"$work/err"
  expect_eq "$list: exit code" "$?" 1
  expect_eq "$list: nothing on standard output" "$(cat "$work/out")" ""
  expect_eq "$list: one line on standard error" "$(wc -l <"$work/err")" 1
  expect_match "$list: the line says what to run as root" "$(cat "$work/err")" \
    "^deps.sh: missing packages; as root run: apt-get install --no-install-recommends "
  named=" $(sed 's/.*--no-install-recommends //' "$work/err") "
  for package in $must; do check "$list names $package" test "${named/ $package /}" != "$named"; done
  for package in $must_not; do check "$list leaves out $package" test "${named/ $package /}" == "$named"; done
done <<'TABLE'
build|cmake g++ libsdl2-dev libpng-dev libx11-dev libavcodec-dev libavformat-dev libwebp-dev|libgtest-dev libgif-dev debhelper xvfb libbenchmark-dev ffmpeg
deb|cmake debhelper dpkg-dev lintian desktop-file-utils|libgtest-dev libgif-dev xvfb
test|cmake libgtest-dev libgif-dev debhelper lintian desktop-file-utils libxml2-utils xscreensaver-data xvfb openbox tmux emscripten nodejs chromium libmpfr-dev libavcodec-dev ffmpeg|libbenchmark-dev
bench|cmake libbenchmark-dev xvfb xdotool openbox gifsicle tmux time xscreensaver-data|debhelper
docs|cmake gifsicle|libgtest-dev
web|cmake emscripten nodejs|libgtest-dev chromium libsdl2-dev
aarch64|g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgif-dev:arm64 libmpfr-dev:arm64 libgtest-dev|libsdl2-dev xvfb
TABLE

"$src/scripts/deps.sh" nonsense >"$work/out" 2>&1
expect_eq "an unknown list: exit code" "$?" 2
# make test has just run it for real: everything is there, and it says nothing.
expect_eq "all installed: silent" "$("$src/scripts/deps.sh" test 2>&1)" ""
finish
