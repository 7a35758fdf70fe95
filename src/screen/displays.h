// Choosing and opening the display that --display names.
#pragma once

#include <memory>
#include <string>

#include "screen/backend.h"
#include "screen/options.h"

// The SDL video driver for a graphical display here, or empty when there is none:
// the one forced by SDL_VIDEODRIVER, else x11 when DISPLAY is set, else wayland when
// WAYLAND_DISPLAY is. SDL's offscreen and dummy drivers never count as a display.
std::string GraphicalDriver(const char* forced, const char* display, const char* waylandDisplay);

// Opens the display; null with *error set to one line saying why and what to do instead.
std::unique_ptr<Backend> OpenDisplay(const Options& options, const ProgramInfo& program, std::string* error);
