#!/usr/bin/env bash
# make deb's package: lintian has nothing to say (scripts/deb.sh fails otherwise), it holds
# what a Debian system expects where it expects it, and its programs, extracted, run and
# draw the reference pictures.
# usage: deb.sh SOURCE_DIR BUILD_DIR GOLDEN_DIR
source "$(dirname "$0")/lib.sh"
src=$1 build=$2 golden=$3
started=$SECONDS
deb=$("$src/scripts/deb.sh" "$work/build" 4 2>"$work/log")
built=$?
expect_eq "the package builds, lintian clean ($(tail -n 3 "$work/log"))" "$built" 0
[ -f "$deb" ] || { fail "no package: '$deb'"; finish; exit 1; }

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\.||' >"$work/contents"
# The video encoders' module, in the package's own folder of the architecture's libraries.
module=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vga-effects/vga-effects-video.so
for path in /usr/games/plasma /usr/games/trails /usr/games/vga-effects-xscreensaver \
    /usr/share/man/man6/vga-effects-xscreensaver.6.gz /usr/share/man/man6/plasma.6.gz /usr/share/man/man6/trails.6.gz \
    /usr/share/xscreensaver/config/plasma.xml /usr/share/xscreensaver/config/trails.xml \
    /usr/share/applications/plasma.desktop /usr/share/applications/trails.desktop \
    /usr/share/applications/screensavers/{plasma,trails}.desktop /usr/libexec/xscreensaver/{plasma,trails} \
    /usr/share/icons/hicolor/{48x48,128x128,256x256}/apps/{plasma,trails}.png \
    /usr/share/doc/vga-effects/copyright /usr/share/doc/vga-effects/changelog.gz "$module"; do
  check "the package holds $path" grep -qx "$path" "$work/contents"
done
expect_eq "nothing outside /usr/games, /usr/share, the hacks' folder and the module's" \
  "$(grep -v -x -F -e /usr/lib/ -e "${module%/*/*}/" -e "${module%/*}/" -e "$module" "$work/contents" |
     grep -v -E '^/(usr/(games|share|libexec/xscreensaver)(/.*)?|usr/libexec/|usr/?)?$')" ""
expect_eq "the package's version is the programs'" "plasma $(dpkg-deb -f "$deb" Version)" "$("$build/plasma" --version)"
expect_eq "section" "$(dpkg-deb -f "$deb" Section)" games

dpkg-deb -x "$deb" "$work/root"
games=$work/root/usr/games
"$games/plasma" --display=none --steps=3 --screenshot="$work/plasma.png" >"$work/out"
expect_eq "the extracted plasma: exit code" "$?" 0
check "the extracted plasma draws the reference picture" cmp -s "$work/plasma.png" "$golden/plasma-3.png"
"$games/trails" --display=none --seed=2026 --steps=7000 --screenshot="$work/trails.png" >>"$work/out"
expect_eq "the extracted trails: exit code" "$?" 0
check "the extracted trails draws the reference picture" cmp -s "$work/trails.png" "$golden/trails-2026-7000.png"
# The extracted trails finds its module beside it in the package's tree, and records the build's WebM.
(cd "$work" && "$games/trails" --display=none --steps=100 --record=extracted.webm >/dev/null 2>"$work/err")
expect_eq "the extracted trails records WebM" "$?:$(cat "$work/err")" "0:"
check "its WebM is the build's" bash -c "'$build/trails' --display=none --steps=100 --record='$work/built.webm' >/dev/null && cmp -s '$work/built.webm' '$work/extracted.webm'"
for program in plasma trails vga-effects-xscreensaver; do
  check "the extracted $program.6 is well-formed roff" \
    bash -c "LC_ALL=C.UTF-8 man --warnings -l '$work/root/usr/share/man/man6/$program.6.gz' 2>&1 >/dev/null | (! grep .)"
done
echo "package built and checked in $((SECONDS - started)) s"
finish
