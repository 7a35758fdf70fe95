#!/usr/bin/env bash
# make install and make uninstall: scripts/install.sh install BUILD_DIR | uninstall
# DESTDIR and PREFIX come from the environment. install keeps a manifest inside the
# destination, PREFIX/share/vga-effects/installed, naming every file it put there and every
# directory it created, so uninstall needs no build folder and removes exactly those.
set -euo pipefail
name=$(basename "$0")
prefix=${PREFIX:-/usr/local}
destdir=${DESTDIR:-}
[ -z "$destdir" ] || destdir=$(realpath -m -- "$destdir")
manifest=$destdir$prefix/share/vga-effects/installed

# The manifest's lines are "file PATH" and "dir PATH", with absolute paths.
listed() { [ -f "$manifest" ] && sed -n "s/^$1 //p" "$manifest" || true; }

case ${1:-} in
install)
  build=$2
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  # A dry run into a scratch root tells which files the real one will write.
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
  mapfile -t files < <(cd "$stage" && find . ! -type d | sed "s|^\.|$destdir|")
  files+=("$manifest")
  created=()
  for file in "${files[@]}"; do
    dir=$(dirname "$file")
    while [ "$dir" != / ] && [ ! -d "$dir" ]; do
      created+=("$dir")
      dir=$(dirname "$dir")
    done
  done
  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
  mkdir -p "$(dirname "$manifest")"
  { listed file; printf '%s\n' "${files[@]}"; } | sort -u | sed 's/^/file /' > "$manifest.new"
  { listed dir; printf '%s\n' "${created[@]}"; } | grep . | sort -u | sed 's/^/dir /' >> "$manifest.new" || true
  mv "$manifest.new" "$manifest"
  ;;
uninstall)
  if [ ! -f "$manifest" ]; then
    echo "$name: nothing installed under $destdir$prefix (no $manifest)" >&2
    exit 1
  fi
  mapfile -t files < <(listed file)
  mapfile -t dirs < <(listed dir | sort -r)  # deepest first
  rm -f -- "${files[@]}"
  for dir in "${dirs[@]}"; do
    rmdir -- "$dir" 2>/dev/null || true  # kept when something else lives there now
  done
  ;;
*) echo "usage: $name install BUILD_DIR | uninstall" >&2; exit 2 ;;
esac
