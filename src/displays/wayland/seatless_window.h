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
#include "displays/window_drawing/answer_wait.h"

// The compositor's name: WAYLAND_DISPLAY's value (empty when unset), else wayland-0.
inline std::string WaylandDisplayName(const std::string& waylandDisplay) {
  return waylandDisplay.empty() ? "wayland-0" : waylandDisplay;
}

// Whether the compositor's socket (displayName, under runtimeDir, XDG_RUNTIME_DIR's value,
// unless it is a path) accepts a connection. False with *error set to one line naming the
// socket and the cause.
bool WaylandAnswers(const std::string& displayName, const std::string& runtimeDir, std::string* error);

// Whether the compositor (named displayName) offers an input seat, after one round trip within
// the wait's patience. nullopt with *error set to one line naming the display when it cannot
// be reached, does not answer in time or breaks the protocol; with *error empty when the
// wait's stop request came first.
std::optional<bool> WaylandHasSeat(const std::string& displayName, const AnswerWait& wait, std::string* error);

// Opens the window, scale x (320 x 240) or full screen; a lost compositor ends the process
// with a line that names displayName. Null with *error set when it cannot be opened, and
// with *error empty when the stop request came while it was being opened.
std::unique_ptr<Backend> OpenSeatlessWaylandWindow(const WindowSettings& settings, const std::string& displayName,
                                                   const StopRequest& stop, std::string* error);
