#include "shell/display_chooser.h"

#include <cstdlib>

#include "displays/none/none_backend.h"
#include "shell/options.h"
#include "displays/terminal/terminal_backend.h"
#include "shell/display_probe.h"
#include "shell/shell_quote.h"
#include "displays/sdl/sdl_window.h"

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

const char* kHeadlessHint = "to render without a display, use --display=none --steps=N --screenshot=FILE";

}  // namespace

std::string GraphicalDriver(const char* forced, const char* display, const char* waylandDisplay) {
  if (IsSet(forced)) {
    const std::string driver = forced;
    return driver == "offscreen" || driver == "dummy" ? "" : driver;
  }
  if (IsSet(display)) return "x11";
  if (IsSet(waylandDisplay)) return "wayland";
  return "";
}

std::optional<WindowTarget> ChooseWindowTarget(uint64_t windowId, bool root, const char* saverWindow) {
  if (windowId != 0) return WindowTarget{windowId, false};
  if (IsSet(saverWindow)) {
    const auto id = ParseWindowId(saverWindow);
    if (!id) return std::nullopt;
    return WindowTarget{*id, false};
  }
  return WindowTarget{0, root};
}

std::unique_ptr<Backend> OpenBackend(const DisplaySettings& display, const std::string& programName, std::string* error) {
  if (display.kind == DisplayKind::Headless) return std::make_unique<NoneBackend>();
  if (display.kind == DisplayKind::Terminal) return OpenTerminal(display.colors, error);
  const char* saverWindow = std::getenv("XSCREENSAVER_WINDOW");
  const auto target = ChooseWindowTarget(display.windowId, display.root, saverWindow);
  if (!target) {
    *error = "XSCREENSAVER_WINDOW: " + Quoted(saverWindow) + " is not a window id (decimal or 0x hex, not 0)";
    return nullptr;
  }
  // auto falls back to the terminal when no window of its own opens; a window someone else
  // named is drawn into or nothing is.
  const bool embedded = target->existing != 0 || target->realRoot;
  const bool terminalFallback =
      display.kind == DisplayKind::Auto && !embedded && TerminalUsable(std::getenv("TERM"));
  const std::string driver =
      GraphicalDriver(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (driver.empty()) {
    if (terminalFallback) return OpenTerminal(display.colors, error);
    *error = std::string("no graphical display (DISPLAY and WAYLAND_DISPLAY are not set); ") + kHeadlessHint;
    return nullptr;
  }
  std::string reason;
  const WindowSettings settings{programName, driver, display.scale, display.fullscreen, display.filter,
                                target->existing, target->realRoot};
  std::shared_ptr<void> probe;
  if (!DisplayAnswers(driver, &reason, &probe)) {
    if (terminalFallback) return OpenTerminal(display.colors, error);
    *error = "cannot open a window (" + reason + "); " + kHeadlessHint;
    return nullptr;
  }
  if (driver == "x11") EndOnLostX11Display(programName);
  NameProgramForLostDisplay(programName);
  auto window = OpenWindow(settings, &reason);
  probe.reset();
  if (window != nullptr && driver == "x11") EndOnLostX11Display(programName);
  if (window == nullptr && terminalFallback) return OpenTerminal(display.colors, error);
  if (window == nullptr) {
    *error = "cannot open a window (" + driver + ": " + reason + "); " + kHeadlessHint;
  }
  return window;
}
