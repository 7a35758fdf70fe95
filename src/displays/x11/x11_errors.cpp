#include "displays/x11/x11_errors.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "displays/window_drawing/lost_display.h"
#include "displays/x11/x11_display.h"
#include "process/shell_quote.h"

namespace {

// What Xlib's handlers reach. Xlib's error handlers are one per process and take no
// context, so this one struct is global, and the only global state of the X11 folder.
struct X11ErrorRoutes {
  std::string programName;           // names the program in the lost lines
  bool endingOnFatalErrors = false;  // OnFatalXError is set (only once: SDL's handler chains to it)
  bool caught = false;               // an error came while a CaughtX11Errors lives
  std::atomic<bool> foreignGone{false};  // the ForeignWindowWatch's window is gone
  XErrorHandler beforeWatch = nullptr;   // the handler set before the watch (one at a time)
};
X11ErrorRoutes routes;

std::string Hex(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

int OnLostConnection(Display* display) { EndOnLostConnection(routes.programName, DisplayString(display)); }

int OnFatalXError(Display* display, XErrorEvent* event) {
  char what[128] = "";
  XGetErrorText(display, event->error_code, what, sizeof what);
  EndForLostDisplay(routes.programName, "lost the window " + Hex(event->resourceid) + " on the display " +
                                            QuotedIfNeeded(DisplayString(display)) + " (" + what + ")");
}

int OnCaughtError(Display*, XErrorEvent*) {
  routes.caught = true;
  return 0;
}

int OnWatchedError(Display* display, XErrorEvent* event) {
  if (event->error_code == BadWindow || event->error_code == BadDrawable) {
    routes.foreignGone = true;
    return 0;
  }
  return routes.beforeWatch != nullptr ? routes.beforeWatch(display, event) : 0;
}

}  // namespace

CaughtX11Errors::CaughtX11Errors() : before_(XSetErrorHandler(OnCaughtError)), outerCaught_(routes.caught) {
  routes.caught = false;
}

CaughtX11Errors::~CaughtX11Errors() {
  XSetErrorHandler(before_);
  routes.caught = outerCaught_;
}

bool CaughtX11Errors::Any() const { return routes.caught; }

ForeignWindowWatch::ForeignWindowWatch() {
  routes.foreignGone = false;
  routes.beforeWatch = XSetErrorHandler(OnWatchedError);
}

ForeignWindowWatch::~ForeignWindowWatch() {
  XSetErrorHandler(routes.beforeWatch);
  routes.beforeWatch = nullptr;
}

bool ForeignWindowWatch::Gone() const { return routes.foreignGone; }

void ForeignWindowWatch::MarkGone() { routes.foreignGone = true; }

void EndOnLostX11Window(Window window, Display* display) {
  EndForLostDisplay(routes.programName, "lost the window " + Hex(window) + " on the display " + QuotedIfNeeded(DisplayString(display)));
}

void EndOnLostX11Display(const std::string& programName) {
  // SDL installs an I/O error handler of its own at start-up: ours is put back after it.
  // SDL's X error handler chains to the one it found, so ours is set only the first time.
  XSetIOErrorHandler(OnLostConnection);
  if (routes.endingOnFatalErrors) return;
  routes.programName = programName;
  routes.endingOnFatalErrors = true;
  XSetErrorHandler(OnFatalXError);
}
