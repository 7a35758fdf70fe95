#!/usr/bin/env bash
# Installs the Debian packages that are missing: scripts/deps.sh build|test|bench|docs|deb|web|aarch64|windows|konsole
# As a user who cannot become root (no sudo, or sudo without rights), prints one line naming
# them and exits 1.
set -euo pipefail

# Building and installing the programs.
build=(cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev libdeflate-dev libx11-dev libxext-dev libxrandr-dev libxau-dev libwayland-dev
       libwayland-bin wayland-protocols libdecor-0-dev libavcodec-dev libavformat-dev libwebp-dev)
# Building the Debian package (make deb).
deb=(build-essential debhelper dpkg-dev lintian desktop-file-utils)
# Everything make test needs on top of the build and deb lists.
test=(libgtest-dev libgif-dev xvfb xauth xdotool imagemagick x11-utils valgrind man-db openbox tmux
      libxml2-utils xscreensaver-data libmpfr-dev openssh-server
      xscreensaver xterm xfonts-base python3 emscripten nodejs chromium
      weston sway grim libdecor-0-plugin-1-cairo ffmpeg mate-screensaver dbus dconf-gsettings-backend libglib2.0-bin sudo
      alacritty kitty screen python3-gi gir1.2-vte-2.91 gir1.2-gtk-3.0 foot mosh mlterm libgl1-mesa-dri libglx-mesa0)
# Konsole for its row of the real terminals' test (make test-konsole): with the KDE libraries
# it brings, about 130 MB, most of what all the other terminals take together.
konsole=(konsole)
# Everything make bench needs on top of the build list.
bench=(libbenchmark-dev libxrender-dev xvfb xauth xdotool x11-utils time tmux openbox gifsicle
       xscreensaver-data xscreensaver-data-extra xterm xfonts-base emscripten nodejs chromium)
# The README's pictures and the icons (make docs).
docs=(gifsicle)
# The page in the browser (make web); its JavaScript optimiser runs on Node.js.
web=(cmake make emscripten nodejs)
# The cross build for 64-bit ARM (make aarch64): compiler and emulator, and the target's own
# libraries through Debian's multiarch (its GoogleTest is built from /usr/src/googletest).
aarch64=(g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgif-dev:arm64 libmpfr-dev:arm64 libdeflate-dev:arm64)
# The cross build for 64-bit Windows (make windows): MinGW-w64 and its zlib; Wine runs its tests.
windows=(g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64)

case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${deb[@]}" "${test[@]}" "${windows[@]}") ;;
  bench) wanted=("${build[@]}" "${bench[@]}") ;;
  docs) wanted=("${build[@]}" "${docs[@]}") ;;
  deb) wanted=("${build[@]}" "${deb[@]}") ;;
  web) wanted=("${web[@]}") ;;
  aarch64) wanted=(cmake make libgtest-dev "${aarch64[@]}") ;;
  windows) wanted=(cmake make libgtest-dev "${windows[@]}") ;;
  konsole) wanted=("${konsole[@]}") ;;
  *) echo "usage: $0 build|test|bench|docs|deb|web|aarch64|windows|konsole" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root_hint() {
  echo "$(basename "$0"): missing packages; as root run: apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
}
export DEBIAN_FRONTEND=noninteractive
sudo=()
ask_password=
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || as_root_hint
  # Asked not to prompt, sudo refuses a user without rights at once, and tells a user with
  # rights that it needs the password.
  if ! sudo -n true 2>/dev/null; then
    [[ $(LC_ALL=C sudo -n -v 2>&1) == *"password is required"* ]] || as_root_hint
    ask_password=yes
  fi
  # Sudo drops the environment: the front end goes on its command line.
  sudo=(sudo DEBIAN_FRONTEND=noninteractive)
fi
echo "Installing missing packages: ${missing[*]}"
# One password prompt: the calls below reuse what it grants.
[ -z "$ask_password" ] || sudo -v || as_root_hint
apt=(apt-get -o DPkg::Lock::Timeout=600)
if [ "${1:-}" = aarch64 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "Adding arm64 to dpkg's architectures for the cross build's libraries: dpkg --add-architecture arm64"
  "${sudo[@]}" dpkg --add-architecture arm64
  "${sudo[@]}" "${apt[@]}" update -q
fi
# A package unknown to stale package lists installs after one refresh.
if ! "${sudo[@]}" "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" "${apt[@]}" update -q
  "${sudo[@]}" "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi
