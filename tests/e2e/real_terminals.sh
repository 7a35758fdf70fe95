#!/usr/bin/env bash
# Plasma in the real terminals of Debian under Xvfb, a row each: the colour mode --colors=auto
# picks, every colour of a screenshot one that mode can show (no noise from palette loads the
# terminal ignored), and the palette read back exactly as before at Ctrl-Z and after the end.
# The picture is 4:3 within 3 % in each, whatever the shape of its cells, and again after the
# terminal is resized while it draws. foot runs inside weston (tests/e2e/foot_on_weston.sh),
# mosh through a private sshd (tests/e2e/private_sshd.sh). A terminal that cannot run here,
# or a step it cannot take, is skipped with one line saying why.
# usage: real_terminals.sh BUILD_DIR [ROW]... (all rows unless named)
source "$(dirname "$0")/lib.sh"
bin=$(cd "$1" && pwd)
shift
own_x

# The rows: name, the mode auto must pick, the least share of a screenshot's pixels in that
# mode's colours (Konsole blends the edges of its half blocks; weston draws foot's pointer
# into the picture after a resize, about 60 pixels), the programs it needs, whether its
# palette can be read, and how the terminal starts a command (the words before it). tmux and
# GNU screen run inside an xterm; tmux's TERM (tmux-256color) has 256 colours, GNU screen's
# (screen) 8, so auto takes the 16 standard colours there.
# Konsole with settings of its own: it keeps the window's size in them, and the resize below
# would shrink the next run's window. tmux without its status line, which would be in the
# screenshots.
echo "set -g status off" >"$work/tmux.conf"
xterm_run=(xterm -u8 -fn -misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1 -bg black -fg white
           -geometry 200x60+0+0 -e)
# mosh runs a shell on this machine through the private sshd (its client in an xterm); it
# passes no palette query or set through, so its palette is not read. Its TERM is the
# xterm's (xterm, 8 colours), and auto takes the 16 standard colours.
mosh_ssh=$work/mosh_ssh
rows=(
  "xterm|palette|100|xterm|read|${xterm_run[*]}"
  "tmux|256|100|xterm tmux|read|${xterm_run[*]} tmux -L vga-effects-$$ -f $work/tmux.conf new-session"
  "screen|16|100|xterm screen|read|${xterm_run[*]} screen -q"
  "alacritty|palette|100|alacritty|read|alacritty -o window.dimensions.columns=200 -o window.dimensions.lines=60 -o colors.primary.background=#000000 -e"
  "konsole|palette|80|konsole|read|env XDG_CONFIG_HOME=$work/konsole-config konsole --nofork --hide-menubar --hide-tabbar -p ScrollBarPosition=2 -e"
  "kitty|palette|100|kitty|read|kitty -o initial_window_width=200c -o initial_window_height=60c -o background=#000000 -o remember_window_size=no"
  "vte|palette|100|/usr/bin/python3|read|/usr/bin/python3 $e2e/vte_terminal.py vte-row"
  "foot|palette|99|foot weston|read|$e2e/foot_on_weston.sh foot-row"
  "mosh|16|100|xterm mosh mosh-server|unread|${xterm_run[*]} mosh --ssh=$mosh_ssh 127.0.0.1 -- env ENV=$work/mosh/env"
)
wanted=" $* "

# The colours each mode may show: palette and 24-bit mode the DAC's blue ramp (plasma's
# palette at its start, expanded to 8 bits), 256 colours the cube and the grey ramp, 16 colours
# xterm's standard ones (the outer terminal of the 16-colour rows).
ramp=" " cube=" " standard=" "
for level in $(seq 0 63); do ramp+="0,0,$(( (level << 2) | (level >> 4) )) "; done
levels=(0 95 135 175 215 255)
for r in "${levels[@]}"; do for g in "${levels[@]}"; do for b in "${levels[@]}"; do cube+="$r,$g,$b "; done; done; done
for grey in $(seq 8 10 238); do cube+="$grey,$grey,$grey "; done
standard+="0,0,0 205,0,0 0,205,0 205,205,0 0,0,238 205,0,205 0,205,205 229,229,229 "
standard+="127,127,127 255,0,0 0,255,0 255,255,0 92,92,255 255,0,255 0,255,255 255,255,255 "
declare -A allowed_in=([palette]=$ramp [24bit]=$ramp [256]=$cube [16]=$standard)
# The fewest distinct colours of the ramp each mode shows: the blue ramp has 5 levels in the
# cube and 2 of the 16 colours (black, blue) nearest it.
declare -A fewest_in=([palette]=30 [24bit]=30 [256]=4 [16]=2)

# allowed_share FILE ALLOWED: the percentage of the pixels whose colour is allowed, then how
# many distinct allowed colours there are. The colour of the top left corner (the terminal's
# margin or the bars) is allowed too.
allowed_share() {
  local corner
  corner=$(convert "$1" -crop 1x1+0+0 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:)
  convert "$1" -format %c histogram:info:- | sed -n 's/^ *\([0-9]*\): (\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2,\3,\4/p' |
    while read -r pixels colour; do
      if [[ "$2 $corner " == *" $colour "* ]]; then echo "$pixels 1"; else echo "$pixels 0"; fi
    done | awk '{all += $1} $2 {in_set += $1; n++} END {printf "%d %d\n", all ? 100 * in_set / all : 0, n}'
}

# at_least COUNT LIMIT: COUNT is a number of LIMIT or more.
at_least() { [[ "$1" =~ ^[0-9]+$ ]] && [ "$1" -ge "$2" ]; }

# mode_of LOG: the colour mode of the frames the program sent.
mode_of() {
  if grep -qa ';255;rgb:' "$1"; then echo palette
  elif grep -qa $'\e\[[0-9;]*38;2;' "$1"; then echo 24bit
  elif grep -qa $'\e\[[0-9;]*38;5;' "$1"; then echo 256
  elif grep -qa $'\e\[[0-9;]*[39][0-7]m' "$1"; then echo 16
  else echo none; fi
}

# picture_box FILE: "WIDTH HEIGHT" of the box around the picture's blue pixels (plasma's
# first frames light every edge of it), whatever surrounds it (margins, Konsole's toolbar).
picture_box() { convert "$1" -color-matrix '-1 0 1 -1 0 1 -1 0 1' -threshold 10% -trim -format '%w %h\n' info:; }
# four_by_three WIDTH HEIGHT: the ratio is 4:3 within 3 %.
four_by_three() { awk -v w="$1" -v h="$2" 'BEGIN { exit !(h > 0 && w / h > 0.97 * 4 / 3 && w / h < 1.03 * 4 / 3) }'; }

# narrower_window WINDOW: the window to 60 % of its width (no window manager: X resizes it as asked).
narrower_window() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  xdotool windowsize "$1" $((WIDTH * 6 / 10)) "$HEIGHT"
}
run_row() {
  local name=$1 mode=$2 least=$3 palette=$4 run=$5 log=$work/$1.log dir=$work/$1
  mkdir -p "$dir"
  # An interactive shell (for Ctrl-Z and fg) inside script, which logs every byte the program
  # sends. q NAME [ENTRY=COLOUR]... sets entries, then saves all 256 in $dir/NAME.
  cat >"$dir/env" <<END
unset DISPLAY WAYLAND_DISPLAY TMUX COLORTERM_FROM_OUTSIDE
PS1='$ '
PATH=$bin:$e2e:\$PATH
q() { name=\$1; shift; $e2e/palette_query.pl "$dir/\$name" "\$@"; }
END
  # shellcheck disable=SC2086
  LANG=C.UTF-8 ENV="$dir/env" PS1='$ ' LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb \
    $run script -q -f -c "sh -i" "$log" >"$dir/terminal.err" 2>&1 &
  local pid=$!
  end_at_exit "$pid"
  local wid
  # A terminal started through a helper has its window named NAME-row.
  if [[ "$run" == *" $name-row"* ]]; then wid=$(find_window "$name-row" 15)
  else wid=$(timeout 15 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1); fi
  [ -n "${DEBUG_ROWS:-}" ] && echo "wid=$wid log=$(sleep 3; cat -A "$log" | head -5)" >&2
  if [ -z "$wid" ] || ! wait_for '[ -s "$log" ] && grep -qa "\\$ " "$log"' 15; then
    fail "$name: the terminal opens a shell ($(tail -n 1 "$dir/terminal.err"))"
    kill "$pid" 2>/dev/null
    return
  fi
  xdotool mousemove --window "$wid" 200 200
  type_line() { xdotool type --delay 5 "$1" 2>/dev/null; xdotool key Return 2>/dev/null; }
  frames() { frames_begun "$log"; }

  # q NAME, when the palette can be read: saves it and checks that it was.
  read_palette() {
    [ "$palette" == read ] || return 0
    type_line "q $*"
    check "$name: the palette is read ($1)" wait_for "[ -f $dir/$1 ]" 5
  }
  read_palette before 1=rgb:12/34/56 7=rgb:ab/cd/ef 63=rgb:01/02/03 200=rgb:fe/dc/ba
  type_line "plasma --display=terminal"
  check "$name: plasma draws" wait_for '[ "$(frames)" -ge 30 ]' 10
  expect_eq "$name: the mode auto picks" "$(mode_of "$log")" "$mode"
  sleep 0.5
  grab "$wid" "$dir/running.png"
  local share colours
  read -r share colours < <(allowed_share "$dir/running.png" "${allowed_in[$mode]}")
  local fewest=${fewest_in[$mode]}
  check "$name: $share % of the pixels in colours $mode mode shows (at least $least), $colours of them ($fewest or more)" \
    eval 'at_least "$share" "$least" && at_least "$colours" "$fewest"'

  xdotool key ctrl+z 2>/dev/null
  check "$name: Ctrl-Z gives the shell back" wait_for 'grep -qa "Stopped\|stopped\|Suspended" "$log"' 5
  read_palette stopped
  [ "$palette" != read ] || check "$name: stopped, the palette exactly as before" cmp -s "$dir/before" "$dir/stopped"
  local shown
  shown=$(frames)
  type_line "fg"
  check "$name: fg draws again" wait_for '[ "$(frames)" -ge $((shown + 10)) ]' 8
  local width height
  read -r width height < <(picture_box "$dir/running.png")
  check "$name: the picture is 4:3 within 3 % ($width x $height)" four_by_three "$width" "$height"
  # Resized while drawing, to 60 % of its width: the picture drawn again to fit, 4:3, in the
  # mode's colours (a picture left at the old size would be cut off at the window's edge).
  local new_width new_height start
  start=$(date +%s.%N)
  narrower_window "$wid"
  # Screenshots until one shows the picture at its new size, for up to 6 s.
  local deadline=$((SECONDS + 6))
  until grab "$wid" "$dir/resized.png" && read -r new_width new_height < <(picture_box "$dir/resized.png") &&
        at_most "$new_width" $((width * 9 / 10)) && four_by_three "$new_width" "$new_height"; do
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.2
  done
  echo "$name: resized, the picture $new_width x $new_height after $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
  check "$name: resized, the picture narrower ($width -> $new_width)" at_most "$new_width" $((width * 9 / 10))
  check "$name: resized, the picture 4:3 within 3 % ($new_width x $new_height)" four_by_three "$new_width" "$new_height"
  read -r share colours < <(allowed_share "$dir/resized.png" "${allowed_in[$mode]}")
  check "$name: resized, $share % of the pixels in colours $mode mode shows" at_least "$share" "$least"
  xdotool key x 2>/dev/null
  check "$name: plasma ends" wait_for 'grep -qaF "${closing[plasma]}" "$log"' 5
  read_palette after
  [ "$palette" != read ] || check "$name: after, the palette exactly as before" cmp -s "$dir/before" "$dir/after"
  [ -n "${KEEP_SHOTS:-}" ] && cp "$dir/running.png" "$KEEP_SHOTS/$name.png" &&
    cp "$dir/resized.png" "$KEEP_SHOTS/$name-resized.png" 2>/dev/null; true
  type_line "exit"
  wait_exit "$pid" 5 >/dev/null 2>&1 || kill "$pid" 2>/dev/null
}

for row in "${rows[@]}"; do
  IFS='|' read -r name mode least needs palette run <<<"$row"
  [ "$wanted" = "  " ] || [[ "$wanted" == *" $name "* ]] || continue
  missing=
  for program in $needs; do command -v "$program" >/dev/null || missing+=" $program"; done
  if [ -n "$missing" ]; then echo "SKIP $name: not installed:$missing"; continue; fi
  if [ "$name" = vte ] && ! /usr/bin/python3 -c 'import gi; gi.require_version("Vte", "2.91")' 2>/dev/null; then
    echo "SKIP vte: not installed: python3-gi gir1.2-vte-2.91"
    continue
  fi
  if [ "$name" = mosh ] && [ ! -x "$mosh_ssh" ]; then
    source "$e2e/private_sshd.sh"
    start_private_sshd || { echo "SKIP mosh: $skip_reason"; continue; }
    printf '#!/bin/sh\nexec ssh %s -p %s "$@"\n' "${ssh_options[*]:1}" "$port" >"$mosh_ssh"
    chmod +x "$mosh_ssh"
  fi
  run_row "$name" "$mode" "$least" "$palette" "$run"
done
finish
