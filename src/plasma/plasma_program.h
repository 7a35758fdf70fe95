// The plasma program: its name and summary for the command line; it has no options of its own.
#pragma once

#include "shell/program_info.h"

const ProgramInfo& PlasmaProgram();
