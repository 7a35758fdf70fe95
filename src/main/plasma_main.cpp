/*
 * Looks plasma up by name in the shared table and runs it.
 */
#include "main/programs.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  const ProgramTable programs = BothPrograms();
  return RunProgram(*programs.Find("plasma"), argc, argv);
}
