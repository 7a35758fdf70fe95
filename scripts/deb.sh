#!/usr/bin/env bash
# make deb: builds the Debian package from this tree (as it is, edits included) in
# BUILD_DIR/deb, checks it with lintian and prints the package's path.
# usage: scripts/deb.sh BUILD_DIR JOBS
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m -- "$1") jobs=$2
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
out=$build/deb
tree=$out/vga-effects-$version
rm -rf "$out"
mkdir -p "$tree"
# The source without version control and build folders (dpkg-buildpackage writes beside it).
excludes=(--exclude-vcs --exclude=./build --exclude='./build-*' --exclude='./obj-*')
[[ "$build" != "$src"/* ]] || excludes+=(--exclude="./${build#"$src"/}")
tar -C "$src" "${excludes[@]}" -cf - . | tar -C "$tree" -xf -
if ! (cd "$tree" && dpkg-buildpackage -b -us -uc -j"$jobs") >"$out/build.log" 2>&1; then
  tail -n 30 "$out/build.log" >&2
  echo "deb.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
fi
changes=$(echo "$out"/vga-effects_"${version}"_*.changes)
if ! lintian --fail-on error,warning --info "$changes" >&2; then
  echo "deb.sh: lintian found errors or warnings" >&2
  exit 1
fi
echo "$out"/vga-effects_"${version}"_*.deb
