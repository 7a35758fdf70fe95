/*
 * Builds the program table anew on each call, returned by value.
 */
#include "main/programs.h"

#include "plasma/plasma_program.h"
#include "trails/trails_program.h"

ProgramTable BothPrograms() { return ProgramTable({PlasmaProgram(), TrailsProgram()}); }
