/*
 * Owns the programs and hands out pointers into its vector, so these hold only while the table
 * lives and the vector stays unchanged.
 */
#include "shell/program_table.h"

#include <utility>

ProgramTable::ProgramTable(std::vector<Program> programs) : programs_(std::move(programs)) {
  for (Program& program : programs_) {
    for (const Program& other : programs_) {
      // Told apart by address, not name: with three programs, each gets two others.
      if (&other != &program) program.info.others.push_back(&other.info);
    }
  }
}

const Program* ProgramTable::Find(std::string_view name) const {
  for (const Program& program : programs_) {
    if (program.info.name == name) return &program;
  }
  return nullptr;
}

std::vector<const ProgramInfo*> ProgramTable::Infos() const {
  std::vector<const ProgramInfo*> infos;
  for (const Program& program : programs_) infos.push_back(&program.info);
  return infos;
}
