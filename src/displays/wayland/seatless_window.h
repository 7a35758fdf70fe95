// The window on a Wayland compositor that offers no input seat, and what is asked of the compositor first.
//
// Such compositors are weston's headless backend and kiosks, where SDL 2.26 cannot start its
// Wayland driver at all: SDL_Init dereferences the seat it expects. With no seat there are no
// keys; the window shows the picture and its close button (or a signal) ends the program.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "adapter/backend.h"
#include "displays/display_settings.h"

// The compositor's name: WAYLAND_DISPLAY's value (empty when unset), else wayland-0.
inline std::string WaylandDisplayName(const std::string& waylandDisplay) {
  return waylandDisplay.empty() ? "wayland-0" : waylandDisplay;
}

// Whether the compositor's socket (displayName, under runtimeDir, XDG_RUNTIME_DIR's value,
// unless it is a path) accepts a connection. False with *error set to one line naming the
// socket and the cause.
bool WaylandAnswers(const std::string& displayName, const std::string& runtimeDir, std::string* error);

// Whether the compositor offers an input seat; nullopt when it cannot be reached (SDL then
// says why).
std::optional<bool> WaylandHasSeat();

// Opens the window, scale x (320 x 240) or full screen; a lost compositor ends the process
// with a line that names displayName. Null with *error set when it cannot be opened.
std::unique_ptr<Backend> OpenSeatlessWaylandWindow(const WindowSettings& settings, const std::string& displayName,
                                                   std::string* error);
