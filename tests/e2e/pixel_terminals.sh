#!/usr/bin/env bash
# Plasma with --pixels=auto (sixel forced where auto takes the cells: private registers) in
# the real terminals that draw images, under Xvfb (foot under sway's headless backend), a row
# each: the mode given (kitty's images, sixel, or the cells), the images read back from the
# bytes sent (tests/e2e/pixel_payloads.py) as the program's own screenshot pixel for pixel,
# the terminal's screenshot in one colour per index where the terminal does not scale, and the
# images taken off at Ctrl-Z and at the end, redrawn at fg and on a resize.
# A terminal that cannot run here is skipped with one line saying why.
# usage: pixel_terminals.sh BUILD_DIR [ROW]... (all rows unless named)
source "$(dirname "$0")/lib.sh"
bin=$(cd "$1" && pwd)
shift
own_x

font=-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1
xterm_run="xterm -u8 -fn $font -bg black -fg white -geometry 200x60+0+0"
# name | --pixels | the mode it must give | the programs it needs | how it starts a command | the cell
# size and the window's border for the screenshot's check (none: the terminal scales) | the sixel
# registers when fewer than the palette's 256 (then the image is checked in their colours) | the
# mode --pixels=auto must give when --pixels is another choice (checked first, in a short run)
rows=(
  "xterm-vt340|auto|sixel|xterm|$xterm_run -ti vt340 -e|6 13 2 2"
  "xterm-vt340-256|auto|sixel|xterm|$xterm_run -ti vt340 -xrm *numColorRegisters:256 -e|6 13 2 2"
  "xterm-vt340-16|sixel|sixel|xterm|$xterm_run -ti vt340 -xrm *numColorRegisters:16 -e|6 13 2 2|16|cells"
  "xterm-vt340-64|sixel|sixel|xterm|$xterm_run -ti vt340 -xrm *numColorRegisters:64 -e|6 13 2 2|64|cells"
  "xterm|auto|cells|xterm|$xterm_run -e|none"
  "kitty|auto|kitty|kitty|kitty -o initial_window_width=200c -o initial_window_height=60c -o background=#000000 -o remember_window_size=no|none"
  "mlterm|sixel|sixel|mlterm|mlterm --geometry=160x50+0+0 --fg=white --bg=black --sb=false -e|10 19 2 2"
  "konsole|sixel|sixel|konsole|env XDG_CONFIG_HOME=$work/konsole-config konsole --nofork --hide-menubar --hide-tabbar -p ScrollBarPosition=2 -e|none"
)
wanted=" $* "

# mode_of LOG: the pixel mode of what the program sent.
mode_of() {
  if grep -qa $'\e_Ga=T' "$1"; then echo kitty
  elif grep -qa $'\eP0;1;0q"1;1;' "$1"; then echo sixel
  else echo cells; fi
}
# whole_images LOG: how many times the whole picture was drawn (the first frame, fg, resizes).
whole_images() { grep -ao $'\e_Ga=T\|\eP0;1;0q"1;1;[0-9]*;[0-9]*#0;2' "$1" | wc -l; }
# frames LOG: frames sent (each ends with a status request or is an image).
frames() { grep -ao $'\e\[5n' "$1" | wc -l; }

# closings LOG: how many times plasma's closing line was printed.
closings() { grep -aoF "${closing[plasma]}" "$1" | wc -l; }

run_row() {
  local name=$1 choice=$2 mode=$3 run=$4 cells=$5 registers=$6 auto=$7 log=$work/$1.log dir=$work/$1
  mkdir -p "$dir"
  cat >"$dir/env" <<END
unset DISPLAY WAYLAND_DISPLAY TMUX
PS1='$ '
PATH=$bin:\$PATH
END
  # shellcheck disable=SC2086
  LANG=C.UTF-8 ENV="$dir/env" PS1='$ ' LIBGL_ALWAYS_SOFTWARE=1 $run script -q -f -c "sh -i" "$log" >"$dir/terminal.err" 2>&1 &
  local pid=$!
  end_at_exit "$pid"
  local wid
  wid=$(timeout 15 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1)
  if [ -z "$wid" ] || ! wait_for '[ -s "$log" ] && grep -qa "\\$ " "$log"' 15; then
    fail "$name: the terminal opens a shell ($(tail -n 1 "$dir/terminal.err"))"
    kill "$pid" 2>/dev/null
    return
  fi
  xdotool mousemove --window "$wid" 200 200
  type_line() { xdotool type --delay 5 "$1" 2>/dev/null; xdotool key Return 2>/dev/null; }

  if [ -n "$auto" ]; then
    type_line "plasma --display=terminal --pixels=auto --steps=40"
    check "$name: plasma with --pixels=auto ends" wait_for '[ "$(closings "$log")" -ge 1 ]' 10
    expect_eq "$name: the mode --pixels=auto gives" "$(mode_of "$log")" "$auto"
  fi
  local ended framesBefore
  ended=$(closings "$log") framesBefore=$(frames "$log")
  type_line "plasma --display=terminal --pixels=$choice --screenshot=$dir/end.png"
  check "$name: plasma draws" wait_for '[ "$(frames "$log")" -ge $((framesBefore + 30)) ]' 10
  expect_eq "$name: the mode --pixels=$choice gives" "$(mode_of "$log")" "$mode"
  local shotAt blue
  if [ "$mode" = cells ]; then
    grab "$wid" "$dir/running.png"
    shotAt=$(stat -c %s "$log")
  else
    # The middle of the window shows plasma's blues once the terminal draws the first image
    # (xterm takes seconds for a 960 x 720 sixel on a loaded machine), not the black of an
    # image the terminal took but does not show; a second later the image is drawn whole.
    shows_blues() {
      grab "$wid" "$dir/running.png"
      shotAt=$(stat -c %s "$log")
      blue=$(convert "$dir/running.png" -gravity center -crop 40%x40%+0+0 -channel B -separate -format '%[fx:int(255*maxima)]' info: 2>/dev/null)
      [ "${blue:-0}" -ge 150 ]
    }
    wait_for shows_blues 8 && sleep 1 && shows_blues
    check "$name: the picture shows plasma's blues (brightest blue ${blue:-none})" eval '[ "${blue:-0}" -ge 150 ]'
  fi
  if [ "$mode" != cells ]; then
    xdotool key ctrl+z 2>/dev/null
    check "$name: Ctrl-Z gives the shell back" wait_for 'grep -qa "Stopped\|stopped\|Suspended" "$log"' 5
    case $mode in
      kitty) check "$name: the image is deleted at Ctrl-Z" grep -qa $'\e_Ga=d,d=I' "$log" ;;
      sixel) if grep -qa $'\e\[?1070l' "$log"; then
               check "$name: private registers are put back at Ctrl-Z" grep -qa $'\e\[?1070h' "$log"
             fi ;;
    esac
    local whole
    whole=$(whole_images "$log")
    type_line "fg"
    check "$name: fg draws the whole picture again" wait_for '[ "$(whole_images "$log")" -gt $whole ]' 8
    whole=$(whole_images "$log")
    xdotool windowsize "$wid" 900 700 2>/dev/null
    check "$name: a resize draws the whole picture again" wait_for '[ "$(whole_images "$log")" -gt $whole ]' 8
  fi
  xdotool key x 2>/dev/null
  check "$name: plasma ends" wait_for '[ "$(closings "$log")" -gt $ended ]' 5
  check "$name: the screenshot is written" wait_for "[ -s $dir/end.png ]" 5
  if [ "$mode" != cells ] && [ -s "$dir/end.png" ]; then
    local shot=()
    if [ "$cells" != none ]; then
      convert "$dir/running.png" -depth 8 "PNG24:$dir/running24.png"
      shot=("$dir/running24.png" $cells)
    fi
    local payloads=(env REGISTERS="${registers:-0}" SHOT_AT="$shotAt" "$e2e/pixel_payloads.py" "$log" "$dir/end.png" "${shot[@]}")
    check "$name: $("${payloads[@]}" 2>&1 | tail -n +2 | tr '\n' ' ')" "${payloads[@]}"
  fi
  [ -n "${KEEP_SHOTS:-}" ] && cp "$dir/running.png" "$KEEP_SHOTS/$name.png"
  type_line "exit"
  wait_exit "$pid" 5 >/dev/null 2>&1 || kill "$pid" 2>/dev/null
}

for row in "${rows[@]}"; do
  IFS='|' read -r name choice mode needs run cells registers auto <<<"$row"
  [ "$wanted" = "  " ] || [[ "$wanted" == *" $name "* ]] || continue
  missing=
  for program in $needs; do command -v "$program" >/dev/null || missing+=" $program"; done
  if [ -n "$missing" ]; then echo "SKIP $name: not installed:$missing"; continue; fi
  run_row "$name" "$choice" "$mode" "$run" "$cells" "$registers" "$auto"
done

# foot, in sway's headless backend (no seat, so no keys: the run ends by --steps): the mode and
# the image read back. sway refuses to run as root, so as root both run as nobody.
foot_row() {
  local dir=$work/foot as=()
  mkdir -p "$dir/run"
  if [ "$(id -u)" -eq 0 ]; then
    id nobody >/dev/null 2>&1 && command -v runuser >/dev/null || { echo "SKIP foot: as root, needs the user nobody and runuser"; return; }
    chmod 755 "$work" "$dir"
    chown nobody "$dir/run"
    as=(runuser -u nobody --)
  fi
  chmod 700 "$dir/run"
  printf 'output HEADLESS-1 resolution 1600x1000\n' >"$dir/sway.conf"
  "${as[@]}" env -u DISPLAY XDG_RUNTIME_DIR="$dir/run" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman sway -c "$dir/sway.conf" >"$dir/sway.log" 2>&1 &
  local sway=$!
  end_at_exit "$sway"
  if ! wait_for "ls '$dir/run' 2>/dev/null | grep -q '^wayland-[0-9]*$'" 10; then
    echo "SKIP foot: sway's headless backend does not start ($(tail -n 1 "$dir/sway.log"))"
    return
  fi
  local socket
  socket=$(ls "$dir/run" | grep '^wayland-[0-9]*$' | head -n 1)
  "${as[@]}" env -u DISPLAY XDG_RUNTIME_DIR="$dir/run" WAYLAND_DISPLAY="$socket" HOME="$dir/run" LANG=C.UTF-8 \
    timeout 30 foot -W 200x60 sh -c "script -q -c '$bin/plasma --display=terminal --pixels=sixel --steps=120 --screenshot=$dir/run/end.png' $dir/run/foot.log" \
    >"$dir/foot.err" 2>&1 &
  local foot=$!
  # Mid-run, the middle of the output (inside the picture, below sway's title bar) is plasma's
  # blues, not the black of a first frame whose registers were recoloured unseen.
  if wait_for "[ \"\$(grep -ao \$'\\eP0;1;0q' '$dir/run/foot.log' 2>/dev/null | wc -l)\" -ge 40 ]" 15; then
    "${as[@]}" env XDG_RUNTIME_DIR="$dir/run" WAYLAND_DISPLAY="$socket" grim "$dir/run/shot.png" 2>/dev/null
  fi
  local blue
  blue=$(convert "$dir/run/shot.png" -crop 400x300+600+350 -channel B -separate -format '%[fx:int(255*maxima)]' info: 2>/dev/null)
  check "foot: the picture shows plasma's blues mid-run (brightest blue $blue)" eval '[ "${blue:-0}" -ge 150 ]'
  wait_exit "$foot" 30 >/dev/null 2>&1
  expect_eq "foot: the mode --pixels=sixel gives" "$(mode_of "$dir/run/foot.log")" sixel
  check "foot: plasma ends" grep -qaF "${closing[plasma]}" "$dir/run/foot.log"
  check "foot: $("$e2e/pixel_payloads.py" "$dir/run/foot.log" "$dir/run/end.png" 2>&1 | tail -n +2 | tr '\n' ' ')" \
    "$e2e/pixel_payloads.py" "$dir/run/foot.log" "$dir/run/end.png"
  kill "$sway" 2>/dev/null
}
if [ "$wanted" = "  " ] || [[ "$wanted" == *" foot "* ]]; then
  missing=
  for program in foot sway script grim; do command -v "$program" >/dev/null || missing+=" $program"; done
  if [ -n "$missing" ]; then echo "SKIP foot: not installed:$missing"; else foot_row; fi
fi
finish
