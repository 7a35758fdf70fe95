// A window on a Wayland compositor that offers no input seat (weston's headless backend,
// kiosks), where SDL 2.26 cannot start its Wayland driver at all: SDL_Init dereferences
// the seat it expects. With no seat there are no keys; the window shows the picture and
// its close button (or a signal) ends the program.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "adapter/backend.h"
#include "displays/display_settings.h"

// Whether the compositor named by WAYLAND_DISPLAY offers an input seat; nullopt when it
// cannot be reached (SDL then says why).
std::optional<bool> WaylandHasSeat();

// Opens the window, title as given, scale x (320 x 240) or full screen; null with *error
// set when it cannot be opened.
std::unique_ptr<Backend> OpenSeatlessWaylandWindow(const std::string& title, int scale, bool fullscreen,
                                                   Filter filter, std::string* error);

// While it lives, standard error goes to /dev/null: libdecor prints there when it finds
// no decoration plugin, which would garble a terminal.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;  // the real standard error, -1 when it could not be kept
};
