// The SDL2 window.
#pragma once

#include <memory>
#include <string>

#include "screen/backend.h"

struct WindowSettings {
  std::string title;
  std::string driver;  // SDL video driver: "x11", "wayland", or the one the user forced
  int scale = 3;       // the first size is scale x (320 x 240)
  bool fullscreen = false;
};

// Opens the window; null with *error set when the display cannot be opened.
std::unique_ptr<Backend> OpenWindow(const WindowSettings& settings, std::string* error);
