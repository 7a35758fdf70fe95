// The SDL2 window, with SDL loaded only when it opens: the GPU path, and Wayland with an input seat.
#pragma once

#include <memory>
#include <string>

#include "adapter/backend.h"
#include "displays/display_settings.h"
#include "displays/sdl/drawing_path.h"

// Opens a window of its own with SDL's video driver (x11, wayland or the one the user forced),
// drawn as drawing says; null with *error set when SDL cannot be loaded or the window cannot
// be opened.
std::unique_ptr<Backend> OpenSdlWindow(const WindowSettings& settings, const std::string& driver,
                                       DrawingChoice drawing, std::string* error);
