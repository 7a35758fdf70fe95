// The command line shared by both programs.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

#include "screen/window/filter.h"


enum class DisplayKind { Auto, Window, Terminal, None };

// The terminal's colours: auto is the terminal's own palette where it answers a query for it,
// else follows COLORTERM.
enum class ColorChoice { Auto, TrueColor, Palette256, Indexed };

// How trails computes its iterations: in double with an extended fallback, or all extended.
enum class ExactPath { Fast, Extended };

struct Options {
  DisplayKind display = DisplayKind::Auto;
  uint64_t steps = 0;      // 0: until a key
  std::string screenshot;  // empty: none
  std::string record;      // empty: none
  int scale = 3;
  bool fullscreen = false;
  Filter filter = Filter::Sharp;
  uint64_t windowId = 0;  // --window-id: draw into this X11 window; 0: a window of our own
  bool root = false;      // --root: draw into the X11 root window
  ColorChoice colors = ColorChoice::Auto;  // terminal only
  // trails only
  std::optional<uint32_t> seed;     // unset: seeded from the clock
  uint32_t passesPerSecond = 2500;  // --speed; 0 runs unpaced (max)
  ExactPath exactPath = ExactPath::Fast;  // --exact-path
};

// What one program is called and how it describes itself.
struct ProgramInfo {
  std::string name;     // "plasma"
  std::string summary;  // one line for --help
  bool trailsOptions = false;  // takes --seed, --speed and --exact-path
};

constexpr const char* kVersion = "1.0.0";

// An X11 window id, decimal or 0x hex, or nullopt when text is not one (0 is none).
std::optional<uint64_t> ParseWindowId(const std::string& text);

// The line that reports bad input: "NAME: TEXT (see 'NAME --help')" and a line break.
std::string UsageErrorLine(const ProgramInfo& program, const std::string& text);

// The parsed options, or the exit code when the program must end now: 0 after --help or
// --version (printed on out), 2 after bad input (one line on err, ending with a --help hint).
std::variant<Options, int> ParseCommandLine(const ProgramInfo& program, int argc, const char* const* argv,
                                            std::ostream& out, std::ostream& err);
