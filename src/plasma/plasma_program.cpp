#include "plasma/plasma_program.h"

#include "trails/trails_program.h"

const ProgramInfo& PlasmaProgram() {
  static const ProgramInfo program{
      .name = "plasma",
      .summary = "A still sine field set in motion by rotating a blue ramp through the palette.",
      // trails' options given here are named as trails'.
      .others = {&TrailsProgram()},
  };
  return program;
}
