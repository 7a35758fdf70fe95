// What is asked of the X server before a window opens, and how a lost one ends the run.
#pragma once

#include <memory>
#include <string>

#include "displays/window_drawing/answer_wait.h"

// Whether DISPLAY's X server (named displayName) accepts a connection and answers within the
// wait's patience. False with *error set to one line naming the display and the cause: no
// server there, authorisation refused, the system's reason (too many open files), no answer
// in time; false with *error empty when the wait's stop request came first. Nothing is
// printed: what Xlib says is caught and put in the line. On success *held keeps the
// connection open until it is released, so that a server with no other client does not
// reset (refusing connections meanwhile) before the window connects.
bool X11Answers(const std::string& displayName, const AnswerWait& wait, std::string* error,
                std::shared_ptr<void>* held);

// Whether the X server offers direct rendering (DRI2 or DRI3), asked on a connection of
// our own, which costs a millisecond where loading OpenGL costs a tenth of a second.
bool X11DirectRendering();

// From now on a lost connection to the X display, or an X error that would end the process
// (our window destroyed, or one that cannot be drawn in), ends it at once with exactly one
// line on standard error, "PROGRAM: lost the connection to the display :N" (or "lost the
// window ID on the display :N"), the outputs' temporaries removed, exit code 1. Called
// before any window opens and again once one is open (SDL sets a handler of its own).
void EndOnLostX11Display(const std::string& programName);
