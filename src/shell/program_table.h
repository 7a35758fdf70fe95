// The programs a binary holds, by name; each names the others' options as theirs when they
// are given to it.
#pragma once

#include <string_view>
#include <vector>

#include "shell/program_info.h"

class ProgramTable {
 public:
  // Fills each program's others with the rest of the table.
  explicit ProgramTable(std::vector<Program> programs);
  ProgramTable(const ProgramTable&) = delete;
  ProgramTable& operator=(const ProgramTable&) = delete;

  // The program called name, or null.
  const Program* Find(std::string_view name) const;
  // What the command line knows of each program, in the table's order.
  std::vector<const ProgramInfo*> Infos() const;

 private:
  std::vector<Program> programs_;
};
