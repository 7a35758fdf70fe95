// The window on an X11 display, made and drawn with Xlib alone.
#pragma once

#include <memory>
#include <string>

#include "adapter/backend.h"
#include "displays/display_settings.h"

// Opens a window of its own on DISPLAY's X server, or draws into the existing window that
// settings name (embedInto, or the real root); null with *error set when that cannot be done.
std::unique_ptr<Backend> OpenX11Window(const WindowSettings& settings, std::string* error);
