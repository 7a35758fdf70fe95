#!/usr/bin/env bash
# Plasma in the real terminals of Debian under Xvfb, a row each: the colour mode --colors=auto
# picks, every colour of a screenshot one that mode can show (no noise from palette loads the
# terminal ignored), and the palette read back exactly as before at Ctrl-Z and after the end.
# The picture is 4:3 within 3 % in each, whatever the shape of its cells. A terminal that
# cannot run here is skipped with one line saying why.
# usage: real_terminals.sh BUILD_DIR [ROW]... (all rows unless named)
source "$(dirname "$0")/lib.sh"
bin=$(cd "$1" && pwd)
shift
own_x

# The rows: name, the mode auto must pick, the least share of a screenshot's pixels in that
# mode's colours (Konsole blends the edges of its half blocks), the programs it needs, and how
# the terminal starts a command (the words before it). tmux and GNU screen run inside an
# xterm; tmux's TERM (tmux-256color) has 256 colours, GNU screen's (screen) 8, so auto takes
# the 16 standard colours there.
# tmux without its status line, which would be in the screenshots.
echo "set -g status off" >"$work/tmux.conf"
xterm_run=(xterm -u8 -fn -misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1 -bg black -fg white
           -geometry 200x60+0+0 -e)
rows=(
  "xterm|palette|100|xterm|${xterm_run[*]}"
  "tmux|256|100|xterm tmux|${xterm_run[*]} tmux -L vga-effects-$$ -f $work/tmux.conf new-session"
  "screen|16|100|xterm screen|${xterm_run[*]} screen -q"
  "alacritty|palette|100|alacritty|alacritty -o window.dimensions.columns=200 -o window.dimensions.lines=60 -o colors.primary.background=#000000 -e"
  "konsole|palette|80|konsole|konsole --nofork --hide-menubar --hide-tabbar -p ScrollBarPosition=2 -e"
  "kitty|palette|100|kitty|kitty -o initial_window_width=200c -o initial_window_height=60c -o background=#000000 -o remember_window_size=no"
  "vte|palette|100|/usr/bin/python3|/usr/bin/python3 $e2e/vte_terminal.py vte-row"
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

run_row() {
  local name=$1 mode=$2 least=$3 run=$4 log=$work/$1.log dir=$work/$1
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
  wid=$(timeout 15 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1)
  [ -n "$wid" ] || wid=$(find_window vte-row 5)
  [ -n "${DEBUG_ROWS:-}" ] && echo "wid=$wid log=$(sleep 3; cat -A "$log" | head -5)" >&2
  if [ -z "$wid" ] || ! wait_for '[ -s "$log" ] && grep -qa "\\$ " "$log"' 15; then
    fail "$name: the terminal opens a shell ($(tail -n 1 "$dir/terminal.err"))"
    kill "$pid" 2>/dev/null
    return
  fi
  xdotool mousemove --window "$wid" 200 200
  type_line() { xdotool type --delay 5 "$1" 2>/dev/null; xdotool key Return 2>/dev/null; }
  frames() { grep -ao $'\e\[?2026h' "$log" | wc -l; }

  type_line "q before 1=rgb:12/34/56 7=rgb:ab/cd/ef 63=rgb:01/02/03 200=rgb:fe/dc/ba"
  check "$name: the palette is read before" wait_for "[ -f $dir/before ]" 5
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
  type_line "q stopped"
  check "$name: the palette is read while stopped" wait_for "[ -f $dir/stopped ]" 5
  check "$name: stopped, the palette exactly as before" cmp -s "$dir/before" "$dir/stopped"
  local shown
  shown=$(frames)
  type_line "fg"
  check "$name: fg draws again" wait_for '[ "$(frames)" -ge $((shown + 10)) ]' 8
  xdotool key x 2>/dev/null
  check "$name: plasma ends" wait_for 'grep -qaF "${closing[plasma]}" "$log"' 5
  type_line "q after"
  check "$name: the palette is read after" wait_for "[ -f $dir/after ]" 5
  check "$name: after, the palette exactly as before" cmp -s "$dir/before" "$dir/after"
  # 4:3 within 3 %: the picture is the box around the blue pixels (plasma's first frames
  # light every edge of it), whatever surrounds it (margins, Konsole's toolbar).
  local ratio
  ratio=$(convert "$dir/running.png" -fx 'b > r + 0.1 ? 1 : 0' -trim -format '%[fx:w/h]' info:)
  check "$name: the picture is 4:3 within 3 % ($ratio)" awk -v r="$ratio" 'BEGIN { exit !(r > 0.97 * 4 / 3 && r < 1.03 * 4 / 3) }'
  [ -n "${KEEP_SHOTS:-}" ] && cp "$dir/running.png" "$KEEP_SHOTS/$name.png"; true
  type_line "exit"
  wait_exit "$pid" 5 >/dev/null 2>&1 || kill "$pid" 2>/dev/null
}

for row in "${rows[@]}"; do
  IFS='|' read -r name mode least needs run <<<"$row"
  [ "$wanted" = "  " ] || [[ "$wanted" == *" $name "* ]] || continue
  missing=
  for program in $needs; do command -v "$program" >/dev/null || missing+=" $program"; done
  if [ -n "$missing" ]; then echo "SKIP $name: not installed:$missing"; continue; fi
  if [ "$name" = vte ] && ! /usr/bin/python3 -c 'import gi; gi.require_version("Vte", "2.91")' 2>/dev/null; then
    echo "SKIP vte: not installed: python3-gi gir1.2-vte-2.91"
    continue
  fi
  run_row "$name" "$mode" "$least" "$run"
done
echo "SKIP mosh: needs an sshd of its own on 127.0.0.1 (not set up by this script)"
echo "SKIP foot: needs a Wayland compositor and a screenshot of its surface (not set up by this script)"
finish
