/*
 * Bundles the plasma's name and summary with a callback that runs the effect and ignores the
 * options.
 */
#include "plasma/plasma_program.h"

#include "plasma/plasma.h"

Program PlasmaProgram() {
  return {
      .info =
          {
              .name = "plasma",
              .summary = "A still sine field set in motion by rotating a blue ramp through the palette.",
          },
      .run = [](Vga& vga, const Options&) { RunPlasma(vga); },
  };
}
