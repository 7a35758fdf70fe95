// The program shell: the command line, the display chooser, signals, and the run that puts a
// program's effect on the adapter (this header).
#pragma once

#include "shell/program_info.h"

// Runs the program's effect, which ends in Vga::SignOff, and returns the process's exit code.
int RunProgram(const Program& program, int argc, const char* const* argv);
