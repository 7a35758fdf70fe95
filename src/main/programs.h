// Every main of the project (the two programs and the page) and the one table they run from.
#pragma once

#include "shell/program_table.h"

// plasma and trails, in that order.
ProgramTable BothPrograms();
