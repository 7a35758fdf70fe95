// The display chooser on Windows: headless, or the Win32 window (its own, the screensaver's
// full screen for --root, a child of --window-id's window); there is no terminal display.
#include <utility>

#include "displays/none/none_backend.h"
#include "displays/windows/windows_window.h"
#include "shell/display_chooser.h"

std::unique_ptr<Backend> OpenBackend(const DisplaySettings& display, const std::string& programName,
                                     const StopRequest&, std::string* error) {
  if (display.kind == DisplayKind::Headless) return std::make_unique<NoneBackend>();
  if (display.kind == DisplayKind::Terminal) {
    *error = "this build has no terminal display; use the window, or --display=none --steps=N --screenshot=FILE";
    return nullptr;
  }
  const WindowSettings window{programName, display.scale, display.fullscreen, display.filter, display.windowId,
                              display.root};
  return OpenWindowsWindow(window, error);
}
