#include "plasma/plasma.h"
#include "plasma/plasma_program.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  return RunProgram(PlasmaProgram(), argc, argv, [](Vga& vga, const Options&) { RunPlasma(vga); });
}
