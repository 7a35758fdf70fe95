// Pictures as the bytes that draw them on a colour terminal: two pixels a cell, one above the
// other, as a half block in two colours (or one colour a cell), sending only the cells that change.
#pragma once

#include <string>

#include "adapter/backend.h"
#include "displays/terminal/cell_sampling.h"
#include "displays/terminal/terminal_shadow.h"

// Appends to out the bytes that make the terminal show the picture, given what shadow says it
// shows, and records the result in shadow. The frame is wrapped in synchronized-output marks;
// nothing is appended when no cell (and in Indexed mode no palette entry) changes.
void EncodeFrame(const Picture& picture, CellStyle style, TerminalShadow& shadow, std::string& out);
