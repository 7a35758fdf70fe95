/*
 * Runs trails directly, with a callback that passes its seed and arithmetic to the effect.
 */
#include "shell/program.h"
#include "trails/trails_program.h"

int main(int argc, char** argv) {
  return RunProgram(TrailsProgram(), argc, argv, [](Vga& vga, const Options& options) {
    const TrailsOptions trails = ReadTrailsOptions(options);
    RunTrails(vga, trails.seed, trails.arithmetic);
  });
}
