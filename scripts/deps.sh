#!/usr/bin/env bash
# Installs the Debian packages that are missing: scripts/deps.sh build|test|bench|docs|web
set -euo pipefail

build=(cmake g++ make pkg-config libsdl2-dev libpng-dev libgif-dev libcli11-dev libgtest-dev libx11-dev)
test=(xvfb xauth xdotool imagemagick x11-utils libx11-dev valgrind man-db openbox tmux emscripten nodejs chromium)
bench=(libbenchmark-dev xvfb xauth xdotool time tmux xscreensaver-data xscreensaver-data-extra)
docs=(gifsicle)
web=(cmake make emscripten nodejs)

case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}") ;;
  bench) wanted=("${build[@]}" "${bench[@]}") ;;
  docs) wanted=("${build[@]}" "${docs[@]}") ;;
  web) wanted=("${web[@]}") ;;
  *) echo "usage: $0 build|test|bench|docs|web" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A package unknown to stale package lists installs after one refresh.
if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
