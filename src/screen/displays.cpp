/*
 * Opens the display that the options ask for. None and the terminal are settled at once; a window
 * takes three steps that can each fail: GraphicalDriver names a driver, DisplayAnswers probes it
 * and OpenWindow opens the window. After a failure, one decision made beforehand,
 * terminalFallback, picks between opening the terminal and returning null with *error set.
 */
#include "screen/displays.h"

#include <cstdlib>

#include "screen/none/none_backend.h"
#include "screen/terminal/terminal_backend.h"
#include "screen/window/display_connection.h"
#include "screen/window/window_backend.h"

namespace {

// A variable set to nothing counts as unset, so an empty DISPLAY still lets WAYLAND_DISPLAY be
// considered.
bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

const char* kHeadlessHint = "to render without a display, use --display=none --steps=N --screenshot=FILE";

}  // namespace

std::string GraphicalDriver(const char* forced, const char* display, const char* waylandDisplay) {
  if (IsSet(forced)) {
    const std::string driver = forced;
    // A forced driver is final: with offscreen the result is empty even when DISPLAY is set.
    return driver == "offscreen" || driver == "dummy" ? "" : driver;
  }
  if (IsSet(display)) return "x11";
  if (IsSet(waylandDisplay)) return "wayland";
  return "";
}

std::unique_ptr<Backend> OpenDisplay(const Options& options, const ProgramInfo& program, std::string* error) {
  if (options.display == DisplayKind::None) return std::make_unique<NoneBackend>();
  if (options.display == DisplayKind::Terminal) return OpenTerminal(options.colors, error);
  // auto falls back to the terminal when no window opens, unless a window was named.
  const bool windowNamed = options.windowId != 0 || options.root;
  const bool terminalFallback =
      options.display == DisplayKind::Auto && !windowNamed && TerminalUsable(std::getenv("TERM"));
  const std::string driver =
      GraphicalDriver(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (driver.empty()) {
    if (terminalFallback) return OpenTerminal(options.colors, error);
    *error = std::string("no graphical display (DISPLAY and WAYLAND_DISPLAY are not set); ") + kHeadlessHint;
    return nullptr;
  }
  // Kept apart from *error, so a fallback to the terminal starts with *error untouched.
  std::string reason;
  WindowSettings settings{program.name, driver, options.scale, options.fullscreen, options.filter,
                          options.windowId, options.root};
  // A screensaver daemon names the window to draw into in the environment.
  if (options.windowId == 0 && !options.root) {
    if (const char* fromSaver = std::getenv("XSCREENSAVER_WINDOW"); IsSet(fromSaver)) {
      // Text that is no window id becomes 0 instead of an error. windowNamed was computed earlier
      // from the options alone, so a window named by the environment still permits the terminal
      // fallback.
      settings.embedInto = ParseWindowId(fromSaver).value_or(0);
    }
  }
  if (!DisplayAnswers(driver, &reason)) {
    if (terminalFallback) return OpenTerminal(options.colors, error);
    *error = "cannot open a window (" + reason + "); " + kHeadlessHint;
    return nullptr;
  }
  QuietSdlLog();
  if (driver == "x11") EndOnLostX11Display(program.name);
  auto window = OpenWindow(settings, &reason);
  if (window != nullptr && driver == "x11") EndOnLostX11Display(program.name);
  if (window == nullptr && terminalFallback) return OpenTerminal(options.colors, error);
  if (window == nullptr) {
    *error = "cannot open a window (" + driver + ": " + reason + "); " + kHeadlessHint;
  }
  return window;
}
