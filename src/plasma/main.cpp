/*
 * Starts the plasma through RunProgram with its name, its summary and an effect that ignores the
 * options.
 */
#include "plasma/plasma.h"
#include "screen/program.h"

int main(int argc, char** argv) {
  const ProgramInfo program{"plasma", "A still sine field set in motion by rotating a blue ramp through the palette."};
  return RunProgram(program, argc, argv, [](Vga& vga, const Options&) { RunPlasma(vga); });
}
