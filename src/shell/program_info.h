// What a program tells the command line about itself: its name, its summary, and the options
// of its own with the hooks that read and check them; and the effect it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Options;
class Vga;

// An option of one program's own, after the shared ones in --help; it takes a value.
struct OwnOption {
  std::string flag;  // "--seed"
  std::string help;  // its lines of --help, each ending with a line break
};

// What one program is called, how it describes itself, and what it takes of its own.
struct ProgramInfo {
  std::string name;     // "plasma"
  std::string summary;  // one line for --help
  std::vector<OwnOption> options = {};
  // Reads the own options' values, throwing UsageError for a bad one; after the window's options
  // and before the terminal's.
  void (*read)(const Options& options) = nullptr;
  // Refuses what the own options cannot run with, throwing UsageError; after a headless run
  // without an end is refused, before the options of a display not chosen are.
  void (*check)(const Options& options) = nullptr;
  // The main loop's pace as the options set it, in passes per second; null: unpaced.
  uint32_t (*pace)(const Options& options) = nullptr;
  // Other programs, whose options are named as theirs when given to this one (the program
  // table fills it).
  std::vector<const ProgramInfo*> others = {};

  // The loop's passes per second for options: pace's, or 0 (unpaced) without one.
  uint32_t PassesPerSecond(const Options& options) const;
};

// A program as a binary runs it: what the command line knows of it, and its effect.
struct Program {
  ProgramInfo info;
  // Runs the effect on vga with the options parsed for it; it ends in Vga::SignOff.
  void (*run)(Vga& vga, const Options& options) = nullptr;
};
