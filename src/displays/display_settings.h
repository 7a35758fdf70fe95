// Which display shows the picture, and each display's own settings from the command line.
#pragma once

#include <cstdint>
#include <string>

// How the window scales the picture: --filter. sharp: whole-multiple nearest-neighbour, then
// one linear step to the exact size.
enum class Filter { Sharp, Nearest, Linear };

// How the terminal shows colours: --colors. auto is the terminal's own palette where it
// answers a query for it and applies what it is sent, else what its terminfo entry's colour
// count and COLORTERM allow.
enum class ColourChoice { Auto, Rgb24, Palette256, Indexed, Standard16 };

// Whether the terminal shows the picture as an image, pixel for pixel: --pixels. auto is the
// kitty graphics protocol where the terminal answers its query, else sixel where DA1 says so,
// else (and always inside tmux or GNU screen) the cells of --colors.
enum class PixelChoice { Off, Auto, Kitty, Sixel };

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
  ColourChoice colours = ColourChoice::Auto;
  PixelChoice pixels = PixelChoice::Off;
};

// What every window opens with, whichever kind it is (X11, Wayland without a seat, SDL).
struct WindowSettings {
  std::string programName;  // the window's title and class, and the name in a lost display's line
  int scale = 3;            // the first size is scale x (320 x 240), in screen points
  bool fullscreen = false;
  Filter filter = Filter::Sharp;
  // X11 only: draw into this existing window instead of a new one (0: none), as a screensaver does.
  uint64_t embedInto = 0;
  bool realRoot = false;  // X11 only: draw into the real root window; its background comes back at the end
};
