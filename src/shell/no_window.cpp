// The window display of a build without SDL2 (cmake -DWINDOW=OFF): it never opens, so auto
// falls back to the terminal.
#include "shell/display_probe.h"
#include "displays/sdl/sdl_window.h"

std::unique_ptr<Backend> OpenWindow(const WindowSettings&, std::string* error) {
  *error = "this build has no window display";
  return nullptr;
}

bool DisplayAnswers(const std::string&, std::string*, std::shared_ptr<void>*) { return true; }
void EndOnLostX11Display(const std::string&) {}
void NameProgramForLostDisplay(const std::string&) {}
