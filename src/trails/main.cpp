/*
 * Passes the parsed seed and path arithmetic to the trails loop, which RunProgram starts with its
 * Vga.
 */
#include "screen/program.h"
#include "trails/trails.h"

int main(int argc, char** argv) {
  const ProgramInfo program{"trails", "Glowing brush trails on paths of sines and cosines.", true};
  return RunProgram(program, argc, argv, [](Vga& vga, const Options& options) { RunTrails(vga, options.seed, options.exactPath); });
}
