// Apart from the window's code: Xrandr's headers declare a Picture of their own.
#include "displays/x11/primary_monitor.h"

#include <X11/extensions/Xrandr.h>

// Asks RandR for the active monitors and copies one's rectangle into *area, which stays untouched
// whenever the result is false.
bool PrimaryMonitor(Display* display, Window root, MonitorArea* area) {
  int event = 0, error = 0, major = 0, minor = 0;
  // XRRGetMonitors needs RandR 1.5 on the server: 1.4 stops here, 2.0 would pass.
  if (!XRRQueryExtension(display, &event, &error) || !XRRQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 5)) {
    return false;
  }
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  if (monitors == nullptr) return false;
  bool found = false;
  for (int i = 0; i < count && !(found && !monitors[i].primary); ++i) {
    if (i == 0 || monitors[i].primary) {
      *area = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
      found = true;
    }
  }
  // Frees the whole array at once; *area already holds its own copies.
  XRRFreeMonitors(monitors);
  return found;
}
