// The window display of a build without SDL2 (cmake -DWINDOW=OFF): it never opens, so auto
// falls back to the terminal.
#include "screen/window/window_backend.h"

std::unique_ptr<Backend> OpenWindow(const WindowSettings&, std::string* error) {
  *error = "this build has no window display";
  return nullptr;
}
