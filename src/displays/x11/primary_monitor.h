// Which part of an X screen the primary monitor shows (RandR's monitors).
#pragma once

#include <X11/Xlib.h>

struct MonitorArea {
  int x, y, width, height;
};

// The primary monitor of root's screen, else its first; false when the server does not say
// (no RandR 1.5), and then the whole screen is one monitor.
bool PrimaryMonitor(Display* display, Window root, MonitorArea* area);
