/*
 * Decides where a new top-level X11 window goes and creates it with the properties window managers
 * read. InternAtoms has to run first, because the other two public steps look up their properties
 * in the array it fills. PlaceOwnWindow then combines the monitor's bounds with the window
 * manager's work area, and CreateOwnWindow takes the resulting rectangle. LongProperty is the
 * shared way to read numeric properties, and gives an empty list on failure.
 */
#include "displays/x11/own_window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "displays/window_drawing/scaler.h"
#include "displays/x11/primary_monitor.h"

namespace {

// The monitor a new window opens on, in screen pixels.
Rect MonitorBounds(Display* display, Window root) {
  const int screen = DefaultScreen(display);
  // Starts as the whole screen, which stands unless PrimaryMonitor writes another area.
  MonitorArea monitor{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  PrimaryMonitor(display, root, &monitor);
  return {monitor.x, monitor.y, monitor.width, monitor.height};
}

Rect Intersection(Rect a, Rect b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that do not meet give a size of 0 instead of a negative one: 0 to 100 and 150 to
  // 250 would otherwise be -50 wide.
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// What a window manager lets windows cover of bounds (its work area, without panels).
Rect UsableArea(Display* display, Window root, const Atom* atoms, Rect bounds) {
  const auto area = LongProperty(display, root, atoms[kNetWorkarea], XA_CARDINAL);
  const auto desktop = LongProperty(display, root, atoms[kNetCurrentDesktop], XA_CARDINAL);
  // The work area property holds x, y, width and height for each desktop in turn, so desktop 2
  // starts at item 8 and needs 12 items. Without a current desktop the first is used; with too few
  // items the whole monitor is.
  const size_t at = desktop.empty() ? 0 : desktop[0] * 4;
  if (area.size() < at + 4) return bounds;
  // The work area can span several monitors, so it is cut to this one: {0, 30, 3840, 1050} within
  // {0, 0, 1920, 1080} leaves {0, 30, 1920, 1050}.
  const Rect usable = Intersection(bounds, {static_cast<int>(area[at]), static_cast<int>(area[at + 1]),
                                            static_cast<int>(area[at + 2]), static_cast<int>(area[at + 3])});
  return usable.Empty() ? bounds : usable;
}

// The visual of our own window: 24-bit true colour where the server has it.
Visual* ChooseVisual(Display* display, int screen, int* depth) {
  XVisualInfo info;
  if (XMatchVisualInfo(display, screen, 24, TrueColor, &info)) {
    *depth = info.depth;
    return info.visual;
  }
  *depth = DefaultDepth(display, screen);
  return DefaultVisual(display, screen);
}

}  // namespace

void InternAtoms(Display* display, Atom (&atoms)[kAtomCount]) {
  // False creates atoms that do not exist yet. Each atom lands at the index of its name, so
  // kAtomNames and the constants used as indices must keep the same order.
  XInternAtoms(display, const_cast<char**>(kAtomNames), kAtomCount, False, atoms);
}

std::vector<unsigned long> LongProperty(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // Reads at most 1024 items of 32 bits. A missing property or one of another type yields no
  // items.
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      // Xlib hands over 32-bit items as an array of long, even where long has 64 bits, so they
      // must not be read as 32-bit integers.
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

OwnWindowPlace PlaceOwnWindow(Display* display, const Atom* atoms, int scale) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Rect bounds = MonitorBounds(display, root);
  const Rect usable = UsableArea(display, root, atoms, bounds);
  const Rect area = NewWindowArea(scale, usable, {});
  // The full width is 320 pixels for each step of scale, 960 at scale 3; any other width means the
  // window was fitted to less space. It then keeps the position NewWindowArea gave it, while a 960
  // by 720 window on a 1920 by 1080 monitor is centred at 480, 180.
  const bool clamped = area.width != scale * 320;
  // Centred on the monitor, as long as it fits in the usable area.
  const Rect placed = clamped ? area
                              : Rect{bounds.x + (bounds.width - area.width) / 2,
                                     bounds.y + (bounds.height - area.height) / 2, area.width, area.height};
  return {bounds, usable, placed, clamped};
}

Window CreateOwnWindow(Display* display, const Atom* atoms, Rect placed, const std::string& title) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  int depth = 0;
  Visual* visual = ChooseVisual(display, screen, &depth);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  // A border pixel and a matching colormap are required when the visual differs from the root's;
  // the inherited ones would make the server refuse the window with BadMatch.
  attributes.border_pixel = 0;
  attributes.colormap = visual == DefaultVisual(display, screen) ? DefaultColormap(display, screen)
                                                                 : XCreateColormap(display, root, visual, AllocNone);
  attributes.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask | ExposureMask | PropertyChangeMask |
                          VisibilityChangeMask;
  const Window id = XCreateWindow(display, root, placed.x, placed.y, static_cast<unsigned>(placed.width),
                                  static_cast<unsigned>(placed.height), 0, depth, InputOutput, visual,
                                  CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);

  // What window managers read: the title, class, protocols, type, size hints and owner.
  XStoreName(display, id, title.c_str());
  XSetIconName(display, id, title.c_str());
  // The plain name properties above predate UTF-8; this one carries the title as UTF-8 bytes.
  XChangeProperty(display, id, atoms[kNetWmName], atoms[kUtf8String], 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XClassHint classHint{const_cast<char*>(title.c_str()), const_cast<char*>(title.c_str())};
  XSetClassHint(display, id, &classHint);
  XWMHints wmHints{};
  wmHints.flags = InputHint | StateHint;
  wmHints.input = True;
  wmHints.initial_state = NormalState;
  XSetWMHints(display, id, &wmHints);
  XSizeHints sizeHints{};
  // Marks the position as chosen by the user, which asks the window manager to keep it instead of
  // placing the window itself.
  sizeHints.flags = USPosition;
  sizeHints.x = placed.x;
  sizeHints.y = placed.y;
  XSetWMNormalHints(display, id, &sizeHints);
  // Closing then arrives as a client message instead of cutting the connection, and pings arrive
  // the same way; the event loop has to answer both.
  Atom protocols[] = {atoms[kWmDeleteWindow], atoms[kNetWmPing]};
  XSetWMProtocols(display, id, protocols, 2);
  // Properties of format 32 are passed as long, hence the type of these three. The last asks a
  // compositor to leave the window uncomposited.
  const long pid = getpid(), normal = static_cast<long>(atoms[kNetWmWindowTypeNormal]), bypass = 1;
  XChangeProperty(display, id, atoms[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XChangeProperty(display, id, atoms[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&normal), 1);
  XChangeProperty(display, id, atoms[kNetWmBypassCompositor], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&bypass), 1);
  char host[256] = "";
  // The last byte stays zero, because a host name that is cut short may come without a terminator.
  // The process id above means something only together with the machine it belongs to.
  if (gethostname(host, sizeof host - 1) == 0) {
    XTextProperty machine{reinterpret_cast<unsigned char*>(host), XA_STRING, 8, std::strlen(host)};
    XSetWMClientMachine(display, id, &machine);
  }
  // A held key sends presses alone, so that its repeats can be told from new presses.
  XkbSetDetectableAutoRepeat(display, True, nullptr);

  // The window is not mapped yet, so its properties are set before a window manager first handles
  // it; showing it is up to the caller.
  return id;
}
