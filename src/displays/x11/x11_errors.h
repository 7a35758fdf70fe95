// The X11 folder's error handling: Xlib has one error handler per process, and only this file sets it.
#pragma once

#include <X11/Xlib.h>

// While it lives, X errors are caught instead of ending the process (Xlib's own handler
// would): for requests that may fail, such as asking about a window that may not exist.
class CaughtX11Errors {
 public:
  CaughtX11Errors();
  ~CaughtX11Errors();
  CaughtX11Errors(const CaughtX11Errors&) = delete;
  CaughtX11Errors& operator=(const CaughtX11Errors&) = delete;

  // Whether an error came since it began; the requests must have been answered (XSync) first.
  bool Any() const;

 private:
  XErrorHandler before_;
  bool outerCaught_;  // what an enclosing one had caught, its own again once this one ends
};

// While it lives, BadWindow and BadDrawable errors say that someone else's window we draw
// into is gone (its owner destroyed it: a screensaver daemon does, right after it sends
// SIGTERM) instead of ending the process; any other error goes to the handler before it.
class ForeignWindowWatch {
 public:
  ForeignWindowWatch();
  ~ForeignWindowWatch();
  ForeignWindowWatch(const ForeignWindowWatch&) = delete;
  ForeignWindowWatch& operator=(const ForeignWindowWatch&) = delete;

  bool Gone() const;
  // The window's DestroyNotify came: it is gone too.
  void MarkGone();
};

// Ends the process as a lost window does: "PROGRAM: lost the window 0xID on the display
// NAME" on standard error, the outputs' temporaries removed, exit code 1.
[[noreturn]] void EndOnLostX11Window(Window window, Display* display);
