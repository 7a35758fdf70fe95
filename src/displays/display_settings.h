// Which display shows the picture, and each display's own settings from the command line.
#pragma once

#include <cstdint>


// How the window scales the picture: --filter. sharp: whole-multiple nearest-neighbour, then
// one linear step to the exact size.
enum class Filter { Sharp, Nearest, Linear };

// How the terminal shows colours: --colors. auto is the terminal's own palette where it
// answers a query for it and applies what it is sent, else what its terminfo entry's colour
// count and COLORTERM allow.
enum class ColorChoice { Auto, Rgb24, Palette256, Indexed, Standard16 };

enum class DisplayKind { Auto, Window, Terminal, Headless };

struct DisplaySettings {
  DisplayKind kind = DisplayKind::Auto;
  // the window
  int scale = 3;
  bool fullscreen = false;
  Filter filter = Filter::Sharp;
  uint64_t windowId = 0;  // --window-id: draw into this X11 window; 0: a window of our own
  bool root = false;      // --root: draw into the X11 root window
  // the terminal
  ColorChoice colors = ColorChoice::Auto;
};
