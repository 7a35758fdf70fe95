// The connection to the graphical display: asked before SDL is, and watched while it runs.
#pragma once

#include <memory>
#include <string>

// Whether the display that the SDL driver would use answers (x11: DISPLAY's X server;
// wayland: the compositor's socket; any other driver is taken as given). False with *error
// set to one line naming the display and the cause: no server there, authorisation refused,
// no Wayland socket. Nothing is printed: what Xlib says is caught and put in the line.
// On success *held keeps the X connection open until it is released, so that a server
// with no other client does not reset (refusing connections meanwhile) before SDL connects.
bool DisplayAnswers(const std::string& driver, std::string* error, std::shared_ptr<void>* held);

// Names the program in the line that a lost display ends it with.
void NameProgramForLostDisplay(const std::string& programName);

// Ends the process as a lost display does: "PROGRAM: lost the connection to the display
// NAME" on standard error, the outputs' temporaries removed, exit code 1.
[[noreturn]] void EndOnLostConnection(const std::string& displayName);

// Ends the process as a lost window does: "PROGRAM: lost the window 0xID on the display
// NAME" on standard error, the outputs' temporaries removed, exit code 1.
[[noreturn]] void EndOnLostWindow(unsigned long window, const std::string& displayName);

// From now on a lost connection to the X display, or an X error that would end the process
// (our window destroyed, or one that cannot be drawn in), ends it at once with exactly one
// line on standard error, "PROGRAM: lost the connection to the display :N" (or "lost the
// window ID on the display :N"), the outputs' temporaries removed, exit code 1. Called
// before SDL starts and again once its window is open.
void EndOnLostX11Display(const std::string& programName);
