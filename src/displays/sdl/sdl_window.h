// The window: our own on X11, SDL2's for the GPU path and Wayland with a seat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "adapter/backend.h"
#include "displays/display_settings.h"

struct WindowSettings {
  std::string title;
  std::string driver;  // SDL video driver: "x11", "wayland", or the one the user forced
  int scale = 3;       // the first size is scale x (320 x 240), in screen points
  bool fullscreen = false;
  Filter filter = Filter::Sharp;
  // Draw into this existing X11 window instead of a new one (0: none), as a screensaver does.
  uint64_t embedInto = 0;
  bool root = false;  // draw into the real X11 root window; its background comes back at the end
};

// Opens the window the display calls for; null with *error set when it cannot be opened.
std::unique_ptr<Backend> OpenWindow(const WindowSettings& settings, std::string* error);
