// The terminal display: the picture as colour cells on the terminal that standard output is.
#pragma once

#include <memory>
#include <string>

#include "adapter/backend.h"
#include "displays/display_settings.h"
#include "displays/terminal/cell_encoder.h"

// Whether the picture can be drawn on standard output: a terminal, with TERM set and not dumb.
bool TerminalUsable(const char* term);

// The user's choice; for auto, the terminal's own palette when it answered the query for every
// entry and applied a set (paletteTakes), else the 16 standard colours when its terminfo entry
// has fewer than 256 (terminfoColours, -1 unknown), else 24-bit when COLORTERM is truecolor or
// 24bit, else 256 colours.
ColourMode ChooseColourMode(ColourChoice choice, const char* colorterm, int terminfoColours, bool paletteTakes);

// Whether auto asks the terminal for its palette: not inside tmux, which answers only for
// entries a pane set and redraws the whole pane to its client after each change, nor on the
// Linux console, which has no such query and would print it.
bool AskForPalette(ColourChoice choice, const char* term, const char* tmux);

// Takes over the terminal on standard output, drawing cells in `colours` or, where `pixels`
// chooses a pixel mode, images; null with *error set when it cannot.
std::unique_ptr<Backend> OpenTerminal(ColourChoice colours, PixelChoice pixels, std::string* error);
