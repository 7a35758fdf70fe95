// Which display shows the picture, and each display's own settings from the command line.
#pragma once

#include <cstdint>

#include "screen/terminal/color_choice.h"
#include "screen/window/filter.h"

enum class DisplayKind { Auto, Window, Terminal, None };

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
