#!/usr/bin/env bash
# make install puts the programs, manual pages and desktop files under DESTDIR/PREFIX, and make uninstall
# removes exactly those, and the directories it created, without the build folder; each
# manual page names every flag of --help.
# usage: install.sh SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/lib.sh"
src=$1 build=$2
tree() { (cd "$1" && find . -mindepth 1 | sort | tr '\n' ' '); }
installed_under() {  # the files one install writes, under PREFIX $1
  local p=.$1
  local program size
  for program in plasma trails; do
    echo "$p/bin/$program $p/share/man/man6/$program.6 $p/share/xscreensaver/config/$program.xml" \
      "$p/share/applications/$program.desktop" "$p/share/applications/screensavers/$program.desktop"
    for size in 48 128 256; do echo "$p/share/icons/hicolor/${size}x$size/apps/$program.png"; done
  done | tr ' ' '\n'
  echo "$p/bin/vga-effects-xscreensaver $p/share/man/man6/vga-effects-xscreensaver.6 $p/share/vga-effects/installed" |
    tr ' ' '\n'
  # The video encoders, where a build has them.
  [ ! -e "$build/vga-effects-video.so" ] || echo "$p/lib/vga-effects/vga-effects-video.so"
}
# The links a screensaver frontend runs: in /usr/libexec/xscreensaver whatever the prefix.
links=(./usr/libexec/xscreensaver/plasma ./usr/libexec/xscreensaver/trails)

# Destination a is empty; b already holds a folder of its own that must outlive uninstall.
mkdir -p "$work/b/usr/share/man"
touch "$work/b/usr/share/man/theirs"
make -s -C "$src" install BUILD="$build" DESTDIR="$work/a" PREFIX=/opt/fx >"$work/log" 2>&1
expect_eq "make install exit code (a)" "$?" 0
make -s -C "$src" install BUILD="$build" DESTDIR="$work/b" PREFIX=/usr >>"$work/log" 2>&1
expect_eq "make install exit code (b)" "$?" 0
# Installing again over the first adds nothing to remove and loses nothing.
make -s -C "$src" install BUILD="$build" DESTDIR="$work/a" PREFIX=/opt/fx >>"$work/log" 2>&1
expect_eq "make install again exit code (a)" "$?" 0
expect_eq "installed files (a)" "$(cd "$work/a" && find . ! -type d | sort)" \
  "$( (installed_under /opt/fx; printf '%s\n' "${links[@]}") | sort)"
expect_eq "installed files (b)" "$(cd "$work/b" && find . ! -type d | sort)" \
  "$( (installed_under /usr; printf '%s\n' "${links[@]}"; echo ./usr/share/man/theirs) | sort)"
for program in plasma trails; do
  expect_eq "the $program link reaches the installed program (a)" \
    "$(readlink "$work/a/usr/libexec/xscreensaver/$program")" "../../../opt/fx/bin/$program"
  check "the $program link resolves inside the destination (b)" test -x "$work/b/usr/libexec/xscreensaver/$program"
done
expect_eq "installed program runs" "$("$work/a/opt/fx/bin/plasma" --version)" "plasma 1.0.0"
if [ -e "$build/vga-effects-video.so" ]; then
  (cd "$work" && "$work/a/opt/fx/bin/trails" --display=none --steps=100 --record=installed.webm >/dev/null 2>"$work/err")
  expect_eq "installed program records WebM with the installed module" "$?:$(cat "$work/err")" "0:"
  check "its recording is the build's" bash -c "'$build/trails' --display=none --steps=100 --record='$work/built.webm' >/dev/null && cmp -s '$work/built.webm' '$work/installed.webm'"
fi
before_b=$(tree "$work/b")

# Uninstalling needs neither the build folder (as after make clean) nor the other destination.
mkdir -p "$work/a/opt/fx/share/man/man1"
touch "$work/a/opt/fx/share/man/man1/keep-me"
make -s -C "$src" uninstall BUILD="$work/no-build" DESTDIR="$work/a" PREFIX=/opt/fx >>"$work/log" 2>&1
expect_eq "make uninstall exit code (a)" "$?" 0
expect_eq "uninstall leaves only what it did not install (a)" "$(tree "$work/a")" \
  "./opt ./opt/fx ./opt/fx/share ./opt/fx/share/man ./opt/fx/share/man/man1 ./opt/fx/share/man/man1/keep-me "
expect_eq "the other destination is untouched (b)" "$(tree "$work/b")" "$before_b"
rm "$work/a/opt/fx/share/man/man1/keep-me"
rmdir "$work/a/opt/fx/share/man/man1"

make -s -C "$src" uninstall BUILD="$work/no-build" DESTDIR="$work/b" PREFIX=/usr >>"$work/log" 2>&1
expect_eq "make uninstall exit code (b)" "$?" 0
expect_eq "uninstall removes only the folders it made (b)" "$(tree "$work/b")" \
  "./usr ./usr/share ./usr/share/man ./usr/share/man/theirs "
make -s -C "$src" uninstall BUILD="$work/no-build" DESTDIR="$work/b" PREFIX=/usr >"$work/again" 2>&1
check "uninstalling twice fails" test "$?" -ne 0
expect_match "uninstalling twice says why" "$(head -n 1 "$work/again")" "^install.sh: nothing installed under $work/b/usr "
# An install into a folder that did not exist takes the folder away again.
make -s -C "$src" install BUILD="$build" DESTDIR="$work/c/deep" PREFIX=/x >>"$work/log" 2>&1
make -s -C "$src" uninstall DESTDIR="$work/c/deep" PREFIX=/x >>"$work/log" 2>&1
check "uninstall removes a destination it created" test ! -e "$work/c"
[ "$failures" -eq 0 ] || cat "$work/log" >&2

for program in plasma trails; do
  page="$src/docs/man/$program.6"
  for flag in $("$build/$program" --help | grep -o -E '^  --[a-z-]+' | sort -u); do
    check "$program.6 describes $flag" grep -q -- "${flag//-/\\\\-}" "$page"
  done
  for variable in DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER XSCREENSAVER_WINDOW TERM COLORTERM LANG; do
    check "$program.6 describes $variable under ENVIRONMENT" \
      bash -c "sed -n '/^.SH ENVIRONMENT/,/^.SH [^E]/p' '$page' | grep -qx '.B $variable'"
  done
  check "$program.6 is well-formed roff" bash -c "LC_ALL=C.UTF-8 man --warnings -l '$page' 2>&1 >/dev/null | grep -v '^$' | (! grep .)"
done
finish
