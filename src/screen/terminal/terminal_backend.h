// The colour-cell display on the terminal that standard output is.
#pragma once

#include <memory>
#include <string>

#include "screen/backend.h"
#include "screen/options.h"
#include "screen/terminal/cell_encoder.h"

// Whether the picture can be drawn on standard output: a terminal, with TERM set and not dumb.
bool TerminalUsable(const char* term);

// The user's choice, else 24-bit when COLORTERM is truecolor or 24bit, else 256 colours.
ColorMode ChooseColorMode(ColorChoice choice, const char* colorterm);

// Takes over the terminal on standard output; null with *error set when it cannot.
std::unique_ptr<Backend> OpenTerminal(ColorChoice colors, std::string* error);
