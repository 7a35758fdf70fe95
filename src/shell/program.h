// A program's main: the command line, the display, the effect and the sign-off.
#pragma once

#include <functional>

#include "shell/options.h"
#include "adapter/vga.h"

using Effect = std::function<void(Vga& vga, const Options& options)>;

// Runs the effect, which ends in Vga::SignOff, and returns the process's exit code.
int RunProgram(const ProgramInfo& program, int argc, const char* const* argv, const Effect& effect);
