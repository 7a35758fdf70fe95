// The Win32 window: one of its own (Alt+Enter and F11 switch full screen), the whole virtual
// screen as a screensaver runs, or a child of a screensaver's preview window; drawn with GDI.
#pragma once

#include <memory>
#include <string>

#include "adapter/backend.h"
#include "displays/display_settings.h"

// Opens the window that settings describe: embedInto is a parent window's handle (a child
// filling its client area, ending when the parent goes away), realRoot the screensaver's full
// screen over every monitor (pointer hidden, ending on a key, a click or a mouse move of more
// than a few pixels); else a window of its own. Null with *error set when it cannot open.
std::unique_ptr<Backend> OpenWindowsWindow(const WindowSettings& settings, std::string* error);
