// What every Wayland display of ours does with its connection: connecting quietly, the one
// round trip that reads the compositor's globals, and the line that says why it failed.
#pragma once

#include <wayland-client.h>

#include <string>

#include "displays/window_drawing/answer_wait.h"

// Connects to the compositor named displayName (libwayland's own log lines silenced); null
// with *error set to one line naming the display when it cannot be reached.
wl_display* ConnectQuietly(const std::string& displayName, std::string* error);

// Waits until the compositor has answered every request sent so far, dispatching its events;
// false with *error set when it does not answer within the wait's patience or breaks the
// connection, and with *error empty when the wait's stop request came first.
bool RoundTrip(wl_display* display, const std::string& displayName, const AnswerWait& wait, std::string* error);

// Why a connection failed, in one line naming the display.
std::string ConnectionFailure(wl_display* display, const std::string& displayName);

// Reads what the compositor has sent without waiting for more, and sends what is queued;
// false once the connection is broken.
bool DispatchWithoutWaiting(wl_display* display);
