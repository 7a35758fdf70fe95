// Choosing and opening the display that --display names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "adapter/backend.h"
#include "displays/display_settings.h"

// The SDL video driver for a graphical display here, or empty when there is none:
// the one forced by SDL_VIDEODRIVER, else x11 when DISPLAY is set, else wayland when
// WAYLAND_DISPLAY is. SDL's offscreen and dummy drivers never count as a display.
std::string GraphicalDriver(const char* forced, const char* display, const char* waylandDisplay);

// The window a program draws into: an existing X11 window, the real root, or (neither) its own.
struct WindowTarget {
  uint64_t existing = 0;  // an existing window's id; 0: none
  bool realRoot = false;  // the X11 root window
  bool operator==(const WindowTarget&) const = default;
};

// --window-id first; else the screensaver's window named by saverWindow (XSCREENSAVER_WINDOW,
// null or empty when unset), which is also what --root means under a daemon; else the real
// root for --root; else a window of its own. nullopt when saverWindow names no window id.
std::optional<WindowTarget> ChooseWindowTarget(uint64_t windowId, bool root, const char* saverWindow);

// Opens the backend of the display the settings name; null with *error set to one line saying
// why and what to do instead.
// programName titles the window and names the program in the line a lost display ends it with.
std::unique_ptr<Backend> OpenBackend(const DisplaySettings& display, const std::string& programName, std::string* error);
