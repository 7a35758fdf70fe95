// The command line shared by both programs.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

enum class DisplayKind { Auto, Window, Terminal, None };

// The terminal's colours: auto follows COLORTERM.
enum class ColorChoice { Auto, TrueColor, Palette256 };

struct Options {
  DisplayKind display = DisplayKind::Auto;
  uint64_t steps = 0;      // 0: until a key
  std::string screenshot;  // empty: none
  int scale = 3;
  bool fullscreen = false;
  ColorChoice colors = ColorChoice::Auto;  // terminal only
  // trails only
  std::optional<uint32_t> seed;     // unset: seeded from the clock
  uint32_t passesPerSecond = 2500;  // --speed; 0 runs unpaced (max)
};

// What one program is called and how it describes itself.
struct ProgramInfo {
  std::string name;     // "plasma"
  std::string summary;  // one line for --help
  bool trailsOptions = false;  // takes --seed and --speed
};

constexpr const char* kVersion = "1.0.0";

// The parsed options, or the exit code when the program must end now: 0 after --help or
// --version (printed on out), 2 after bad input (one line on err, ending with a --help hint).
std::variant<Options, int> ParseCommandLine(const ProgramInfo& program, int argc, const char* const* argv,
                                            std::ostream& out, std::ostream& err);
