// The command line: the options both programs take, and the options a program declares in its
// own folder, all read by the one parser here.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "displays/display_settings.h"
#include "shell/program_info.h"

struct Options {
  DisplaySettings display;
  uint64_t steps = 0;      // 0: until a key
  std::string screenshot;  // empty: none
  std::string record;      // empty: none
  int recordScale = 1;     // the recording's size as a multiple of 320 x 240
  int64_t recordSkip = 0;  // the recording's first frames left out
  std::map<std::string, std::string> ownValues;  // the program's own options as given: "--seed" -> "42"

  // The text given to the program's own option flag, or null when it was not given.
  const std::string* OwnValue(const std::string& flag) const;
};

constexpr const char* kVersion = "1.0.0";

// Bad input: what is wrong and what is allowed, without the program's name.
struct UsageError {
  std::string text;
};

// Bad input naming the value given: "FLAG: 'TEXT' WHAT", the text quoted as a shell reads it
// back, so that the line stays one line and no control sequence in it reaches a terminal.
UsageError BadValue(const std::string& flag, const std::string& text, const std::string& what);

// text as a whole number from low to high; else UsageError naming flag and the range.
uint64_t ParseWhole(const std::string& flag, const std::string& text, uint64_t low, uint64_t high);

// The value that text names in a table of {name, value} choices; else UsageError listing the
// names in the table's order.
template <typename Choices>
auto ParseChoice(const std::string& flag, const std::string& text, const Choices& choices) {
  std::string names;
  for (const auto& [name, value] : choices) {
    if (text == name) return value;
    names += names.empty() ? name : std::string(", ") + name;
  }
  throw BadValue(flag, text, "is not one of " + names);
}

// An X11 window id, decimal or 0x hex, or nullopt when text is not one (0 is none).
std::optional<uint64_t> ParseWindowId(const std::string& text);

// The line that reports bad input: "NAME: TEXT (see 'NAME --help')" and a line break.
std::string UsageErrorLine(const ProgramInfo& program, const std::string& text);

// The parsed options, or the exit code when the program must end now: 0 after --help or
// --version (printed on out), 2 after bad input (one line on err, ending with a --help hint).
std::variant<Options, int> ParseCommandLine(const ProgramInfo& program, int argc, const char* const* argv,
                                            std::ostream& out, std::ostream& err);
