// Our own X11 window before it is drawn in: where it opens, and what window managers read of it.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "adapter/backend.h"

// The atoms the window uses, interned in one round trip.
enum AtomIndex {
  kWmProtocols, kWmDeleteWindow, kNetWmPing, kWmState, kNetWmState, kNetWmStateFullscreen, kNetWmStateHidden,
  kNetWmName, kUtf8String, kNetWmIcon, kNetWmPid, kNetWmWindowType, kNetWmWindowTypeNormal,
  kNetWmBypassCompositor, kNetFrameExtents, kNetWorkarea, kNetCurrentDesktop, kNetSupported, kAtomCount
};
inline constexpr const char* kAtomNames[kAtomCount] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_BYPASS_COMPOSITOR", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
    "_NET_CURRENT_DESKTOP", "_NET_SUPPORTED"};

// Interns every atom of kAtomNames into atoms, in one round trip.
void InternAtoms(Display* display, Atom (&atoms)[kAtomCount]);

// A property of 32-bit items (longs in Xlib's hands); empty when it is not set.
std::vector<unsigned long> LongProperty(Display* display, Window window, Atom property, Atom type);

// Where a new window of scale x (320 x 240) opens, in screen pixels.
struct OwnWindowPlace {
  Rect monitor;  // the monitor it opens on (RandR's primary, else the whole screen)
  Rect usable;   // what the window manager lets windows cover there
  Rect placed;   // the window: centred on the monitor, or the largest 4:3 that fits the usable area
  bool clamped;  // placed is smaller than asked for
};
OwnWindowPlace PlaceOwnWindow(Display* display, const Atom* atoms, int scale);

// Makes the window at placed (24-bit true colour where the server has it, black, not yet
// mapped) with the properties window managers read: title and class, protocols, type, size
// hints and owner; asks for detectable key repeat.
Window CreateOwnWindow(Display* display, const Atom* atoms, Rect placed, const std::string& title);
