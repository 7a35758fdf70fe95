// The plasma program: its name and summary for the command line, and its effect; it has no
// options of its own.
#pragma once

#include "shell/program_info.h"

Program PlasmaProgram();
