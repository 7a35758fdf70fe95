/*
 * Turns a command line into an Options value, or into printed text and an exit status.
 * ParseCommandLine drives the steps: arguments are gathered as text in a map keyed by each
 * option's main flag, repeats are refused, help and version are served, and only then are values
 * parsed and checked against the chosen display. The steps report a bad command line by throwing
 * UsageError, which ParseCommandLine catches and prints. The order matters, because ValueOf reads
 * just the first value and relies on repeats having been refused.
 */
#include "shell/options.h"

#include <charconv>
#include <limits>
#include <ostream>
#include <utility>

#include "adapter/monitor_fit.h"
#include "outputs/recording_format.h"
#include "process/shell_quote.h"

namespace {

// An option both programs take; forDisplay is the one display it is for (Auto: any).
struct SharedOption {
  const char* flag;
  // Decides whether ReadArguments may consume the next word, and whether RefuseRepeatedValues
  // looks at the option.
  bool takesValue;
  DisplayKind forDisplay;
  // ValueHint also reads this text: it looks for "FLAG=" and takes the capitals that follow as the
  // value's name, so keep that form for an option that has a one-dash alias.
  const char* help;  // its lines of --help
};

// In the order of --help, which is also the order in which a repeated one is reported.
constexpr SharedOption kSharedOptions[] = {
    {"--display", true, DisplayKind::Auto,
     "  --display=auto|window|terminal|none  where to show the effect (default auto:\n"
     "                     a window when a graphical display is there, else the\n"
     "                     terminal)\n"},
    {"--steps", true, DisplayKind::Auto,
     "  --steps=N          end after N passes of the main loop, as if a key had been\n"
     "                     pressed (1 to 9223372036854775807); needed with\n"
     "                     --display=none\n"},
    {"--screenshot", true, DisplayKind::Auto,
     "  --screenshot=FILE  at the end, write the picture as a 320x200 indexed PNG\n"
     "                     (- for standard output)\n"},
    {"--record", true, DisplayKind::Auto,
     "  --record=FILE      record what is shown as an animated GIF at the real pace\n"
     "                     (320x240, looping; - for standard output); a name\n"
     "                     ending .webm (VP9), .mp4 (H.264) or .webp (lossless)\n"
     "                     records that format instead, at the same times\n"},
    {"--record-skip", true, DisplayKind::Auto,
     "  --record-skip=N    leave out the recording's first N frames (1: plasma's\n"
     "                     dark picture before its first palette, for a seamless\n"
     "                     loop)\n"},
    {"--record-size", true, DisplayKind::Auto,
     "  --record-size=WxH  the recording's size, a multiple of 320x240 up to\n"
     "                     1920x1440 (default 960x720 for .webm and .mp4, else\n"
     "                     320x240; a GIF is 320x240 only)\n"},
    {"--scale", true, DisplayKind::Window,
     "  --scale=N          window size as N times 320x240 (1 to 16, default 3; at\n"
     "                     most the largest 4:3 window that fits the screen)\n"},
    {"--fullscreen", false, DisplayKind::Window,
     "  --fullscreen       start the window full screen (Alt+Enter or F11 toggles)\n"},
    {"--filter", true, DisplayKind::Window,
     "  --filter=sharp|nearest|linear  window scaling (default sharp: whole multiples,\n"
     "                     then one smooth step to the exact 4:3 size)\n"},
    {"--window-id", true, DisplayKind::Window,
     "  --window-id=ID     draw into an existing window (X11's id; on Windows its\n"
     "                     handle), decimal or 0x hex, as a screensaver's preview\n"
     "                     does; it wins over --root\n"},
    {"--root", false, DisplayKind::Window,
     "  --root             draw on the virtual root: the screensaver's window named\n"
     "                     by XSCREENSAVER_WINDOW (used even without --root), else\n"
     "                     the desktop background; -root and -window-id ID, as\n"
     "                     older daemons write them, are taken too\n"},
    {"--colors", true, DisplayKind::Terminal,
     "  --colors=auto|24bit|256|16|palette  terminal colours (default auto: palette\n"
     "                     when the terminal answers a query for its palette and\n"
     "                     applies it; else 16 when its terminfo entry has fewer\n"
     "                     than 256 colours, 24-bit when COLORTERM is truecolor or\n"
     "                     24bit, else 256)\n"},
    {"--pixels", true, DisplayKind::Terminal,
     "  --pixels=off|auto|kitty|sixel  the terminal shows the picture as an image,\n"
     "                     pixel for pixel, through the kitty graphics protocol or\n"
     "                     sixel (default off: cells; auto: what the terminal says\n"
     "                     it draws, never inside tmux or screen, else cells)\n"},
};

// After the program's own options in --help.
constexpr SharedOption kAboutOptions[] = {
    {"--help", false, DisplayKind::Auto, "  -h, --help         show this help and exit\n"},
    {"--version", false, DisplayKind::Auto, "  --version          show the version and exit\n"},
};

// Other spellings of shared options: older screensaver daemons write -root and -window-id.
constexpr std::pair<const char*, const char*> kAliases[] = {
    {"-h", "--help"}, {"-root", "--root"}, {"-window-id", "--window-id"}};

// Read in both directions: from the user's word to the kind when parsing, and from the kind back
// to the word in DisplayName's messages.
constexpr std::pair<const char*, DisplayKind> kDisplayNames[] = {
    {"auto", DisplayKind::Auto}, {"window", DisplayKind::Window}, {"terminal", DisplayKind::Terminal},
    {"none", DisplayKind::Headless}};
constexpr std::pair<const char*, Filter> kFilterNames[] = {
    {"sharp", Filter::Sharp}, {"nearest", Filter::Nearest}, {"linear", Filter::Linear}};
constexpr std::pair<const char*, ColourChoice> kColourNames[] = {
    {"auto", ColourChoice::Auto}, {"24bit", ColourChoice::Rgb24}, {"256", ColourChoice::Palette256},
    {"16", ColourChoice::Standard16}, {"palette", ColourChoice::Indexed}};
constexpr std::pair<const char*, PixelChoice> kPixelNames[] = {
    {"off", PixelChoice::Off}, {"auto", PixelChoice::Auto}, {"kitty", PixelChoice::Kitty}, {"sixel", PixelChoice::Sixel}};

// Joins the help in a fixed order: shared options, the program's own, then --help and --version.
// The help strings bring their own line ends, so nothing is added between them.
std::string Usage(const ProgramInfo& program) {
  std::string usage = "Usage: " + program.name + " [OPTION]...\n" + program.summary +
                      "\n"
                      "Runs until a key is pressed, then prints its closing line.\n"
                      "\n";
  for (const SharedOption& option : kSharedOptions) usage += option.help;
  for (const OwnOption& option : program.options) usage += option.help;
  for (const SharedOption& option : kAboutOptions) usage += option.help;
  return usage +
         "\n"
         "Exit status: 0 normal end (a key, the close button, SIGINT, SIGTERM, SIGHUP,\n"
         "--steps), 1 no display or an output file failed, 2 bad command line,\n"
         "130 interrupted while signing off, 205 floating-point overflow.\n";
}

// An option this program takes, by the flag it is known as.
struct Known {
  std::string flag;  // "--root" for -root too
  bool takesValue;
};

// Translates an alias first, then looks for an exact match, so abbreviations are not accepted. A
// shared flag is found before a program's own option of the same name. The result carries the main
// flag, which is how "-root" and "--root" come to share one entry in Given.
std::optional<Known> FindOption(const ProgramInfo& program, const std::string& word) {
  std::string flag = word;
  for (const auto& [alias, meaning] : kAliases) {
    if (word == alias) flag = meaning;
  }
  for (const SharedOption& option : kSharedOptions) {
    if (flag == option.flag) return Known{flag, option.takesValue};
  }
  for (const SharedOption& option : kAboutOptions) {
    if (flag == option.flag) return Known{flag, option.takesValue};
  }
  for (const OwnOption& option : program.options) {
    // A program's own options have no flag form: each one takes a value.
    if (flag == option.flag) return Known{flag, true};
  }
  return std::nullopt;
}

// Says what is wrong with an argument that is no option of this program.
UsageError UnexpectedArgument(const ProgramInfo& program, const std::string& argument) {
  // A lone "-" is a word, not an option, so it gets the second message.
  if (argument.rfind("-", 0) == 0 && argument != "-") {
    // Cut at the equals sign so that "--name=3" is looked up and reported as "--name"; without
    // one, the whole argument is kept.
    const std::string flag = argument.substr(0, argument.find('='));
    // An option of a sibling program gets a message naming that program, which helps someone who
    // mixed the two up.
    for (const ProgramInfo* other : program.others) {
      for (const OwnOption& option : other->options) {
        if (flag == option.flag) {
          return {"unknown option " + Quoted(flag) + " (it is an option of " + other->name + ")"};
        }
      }
    }
    return {"unknown option " + Quoted(flag)};
  }
  return {"unexpected argument " + Quoted(argument) + " (no file names or words are taken, only options)"};
}

// How to give flag a value in the spelling the user wrote: FLAG=VALUE, or for an older
// daemon's one-dash spelling the next word, named as --help names it ("-window-id ID").
std::string ValueHint(const std::string& word, const std::string& flag) {
  if (word == flag) return word + "=VALUE";
  for (const SharedOption& option : kSharedOptions) {
    const std::string help = option.help, named = flag + "=";
    if (flag != option.flag || help.find(named) == std::string::npos) continue;
    const size_t start = help.find(named) + named.size();
    // For "-window-id" the help holds "--window-id=ID" followed by spaces: start is just after the
    // equals sign, the run of capitals is "ID", and the hint reads "-window-id ID".
    return word + " " + help.substr(start, help.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", start) - start);
  }
  return word + " VALUE";
}

// The options given: each one's values in the order given ("" for a flag), by the flag it is
// known as.
using Given = std::map<std::string, std::vector<std::string>>;

// The arguments by option, refusing an empty value, a next word that is an option taken as a
// value, a value given to a flag, anything after "--" (which ends the options), an unknown option.
Given ReadArguments(const ProgramInfo& program, int argc, const char* const* argv) {
  Given given;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") {
      // A closing "--" with nothing after it is accepted and has no effect.
      if (i + 1 < argc) {
        throw UsageError{"unexpected argument " + Quoted(argv[i + 1]) +
                         " ('--' ends the options, and no file names or words are taken)"};
      }
      break;
    }
    // Catches an empty argument, a lone "-" and plain words before they are looked up as options.
    if (argument.size() < 2 || argument[0] != '-') throw UnexpectedArgument(program, argument);
    const auto equals = argument.find('=');
    const std::string word = argument.substr(0, equals);
    // Looked up without its value; word keeps the user's spelling for the messages, while
    // option->flag is the key the value is stored under.
    const std::optional<Known> option = FindOption(program, word);
    if (!option) throw UnexpectedArgument(program, argument);
    if (!option->takesValue) {
      if (equals != std::string::npos) throw UsageError{word + ": takes no value (it is a flag: give it alone)"};
      // The empty string only marks the flag as present, so that count() finds it later.
      given[option->flag].emplace_back();
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc && (argv[i + 1][0] != '-' || std::string(argv[i + 1]) == "-")) {
      value = argv[++i];
    }
    // Three cases meet here: "--steps=", an option at the end of the line, and one followed by
    // another option. An empty next word is consumed above and refused here too.
    if (value.empty()) throw UsageError{word + ": needs a value (" + ValueHint(word, option->flag) + ")"};
    given[option->flag].push_back(value);
  }
  return given;
}

// A flag may be given twice; an option's value only once.
void RefuseRepeatedValues(const ProgramInfo& program, const Given& given) {
  // Because Given is keyed by the main flag, "-window-id 1 --window-id=2" counts as a repeat.
  const auto refuse = [&given](const std::string& flag) {
    if (const auto values = given.find(flag); values != given.end() && values->second.size() > 1) {
      throw UsageError{flag + ": given more than once"};
    }
  };
  for (const SharedOption& option : kSharedOptions) {
    if (option.takesValue) refuse(option.flag);
  }
  for (const OwnOption& option : program.options) refuse(option.flag);
}

// The value given to flag, or null when it was not given.
const std::string* ValueOf(const Given& given, const std::string& flag) {
  const auto values = given.find(flag);
  return values == given.end() ? nullptr : &values->second.front();
}

// The recording's format from its name and its size, refusing a size the format cannot take
// and a format this build cannot write.
void ReadRecordingSize(const Given& given, Options& options) {
  // options.record has to be filled in before this runs: an empty one means that nothing is
  // recorded, and then a size or a skip is an error rather than being ignored.
  const std::string* size = ValueOf(given, "--record-size");
  const std::string* skip = ValueOf(given, "--record-skip");
  if (options.record.empty()) {
    if (size != nullptr) throw UsageError{"--record-size needs --record=FILE"};
    if (skip != nullptr) throw UsageError{"--record-skip needs --record=FILE"};
    return;
  }
  if (skip != nullptr) options.recordSkip = static_cast<int64_t>(ParseWhole("--record-skip", *skip, 0, 1'000'000'000));
  const RecordingFormat format = RecordingFormatOf(options.record);
  options.recordScale = DefaultRecordingScale(format);
  // Checked with the default size first, even when --record-size is given, so that a problem with
  // the format itself is reported against --record and not against the size.
  if (const std::string problem = RecordingProblem(format, options.recordScale); !problem.empty()) {
    throw UsageError{"--record: " + options.record + ": " + problem};
  }
  if (size == nullptr) return;
  uint64_t width = 0;
  // Reads just the leading digits and stops at the "x". With no digits, or a number too large for
  // 64 bits, width stays 0 and is refused below.
  std::from_chars(size->data(), size->data() + size->size(), width);
  // The text is compared with the one spelling its width allows: 640 is 2 times 320, which calls
  // for a height of 2 times 240, so only "640x480" passes. That also refuses "0640x480", "640X480"
  // and anything trailing.
  if (width == 0 || width % kScreenWidth != 0 ||
      *size != std::to_string(width) + "x" + std::to_string(width / kScreenWidth * kRecordingHeight)) {
    throw UsageError{"--record-size: '" + *size + "' is not 320x240 times a whole number (640x480, 960x720, ...)"};
  }
  options.recordScale = static_cast<int>(width / kScreenWidth);
  // Asked again because the size was replaced: a format may take its default size and not this
  // one.
  if (const std::string problem = RecordingProblem(format, options.recordScale); !problem.empty()) {
    throw UsageError{"--record-size: " + *size + ": " + problem};
  }
}

void ReadOutputs(const Given& given, Options& options) {
  if (const std::string* steps = ValueOf(given, "--steps")) {
    // Zero is refused here, which leaves steps == 0 free to mean that no limit was given;
    // RefuseWhatCannotRun relies on it.
    options.steps = ParseWhole("--steps", *steps, 1, std::numeric_limits<int64_t>::max());
  }
  if (const std::string* screenshot = ValueOf(given, "--screenshot")) options.screenshot = *screenshot;
  if (const std::string* record = ValueOf(given, "--record")) options.record = *record;
  // Comes after --record has been stored, which it reads to find the format.
  ReadRecordingSize(given, options);
  // Two files' bytes would be mixed in one stream.
  if (options.screenshot == "-" && options.record == "-") {
    throw UsageError{"--screenshot and --record cannot both write to standard output"};
  }
}

void ReadWindowOptions(const Given& given, DisplaySettings& display) {
  if (const std::string* scale = ValueOf(given, "--scale")) {
    display.scale = static_cast<int>(ParseWhole("--scale", *scale, 1, 16));
  }
  display.fullscreen = given.count("--fullscreen") != 0;
  if (const std::string* filter = ValueOf(given, "--filter")) {
    display.filter = ParseChoice("--filter", *filter, kFilterNames);
  }
  // Read before root, which is set only while windowId is 0. ParseWindowId never returns 0, so
  // that value can stand for "no window given".
  if (const std::string* windowId = ValueOf(given, "--window-id")) {
    const auto id = ParseWindowId(*windowId);
    if (!id) throw BadValue("--window-id", *windowId, "is not a window id (decimal or 0x hex, not 0)");
    display.windowId = *id;
  }
  // A settings tool's preview appends --window-id to an entry that already says --root.
  display.root = given.count("--root") != 0 && display.windowId == 0;
}

void ReadTerminalOptions(const Given& given, DisplaySettings& display) {
  if (const std::string* colours = ValueOf(given, "--colors")) {
    display.colours = ParseChoice("--colors", *colours, kColourNames);
  }
  if (const std::string* pixels = ValueOf(given, "--pixels")) display.pixels = ParseChoice("--pixels", *pixels, kPixelNames);
}

// The options' values, read in the order in which a bad one is reported.
Options ReadValues(const ProgramInfo& program, const Given& given) {
  Options options;
  // Kept as text for now; the program's own read function gets them through options.
  for (const OwnOption& option : program.options) {
    if (const std::string* value = ValueOf(given, option.flag)) options.ownValues[option.flag] = *value;
  }
  if (const std::string* display = ValueOf(given, "--display")) {
    options.display.kind = ParseChoice("--display", *display, kDisplayNames);
  }
  ReadOutputs(given, options);
  ReadWindowOptions(given, options.display);
  // Runs after the display kind, the outputs and the window options are in place, so it can use
  // them, but before the terminal options, which still have their defaults at this point. Moving
  // it changes which of two bad values is reported.
  if (program.read != nullptr) program.read(options);
  ReadTerminalOptions(given, options.display);
  return options;
}

// Gives the word the user would type, so Headless is "none" in a message. A kind missing from the
// table gives an empty string.
const char* DisplayName(DisplayKind kind) {
  for (const auto& [name, value] : kDisplayNames) {
    if (value == kind) return name;
  }
  return "";
}

// Refuses a headless run that would never end, and options for a display other than the one chosen.
void RefuseWhatCannotRun(const ProgramInfo& program, const Given& given, const Options& options) {
  const DisplayKind chosen = options.display.kind;
  if (chosen == DisplayKind::Headless && options.steps == 0) {
    throw UsageError{"--display=none needs --steps=N, or it would never end"};
  }
  // Called for every display kind, auto included, and before the check below, so the program's own
  // complaint is the one reported when both apply.
  if (program.check != nullptr) program.check(options);
  // Auto may end up as a window or a terminal, so options for either are accepted.
  if (chosen == DisplayKind::Auto) return;
  for (const SharedOption& option : kSharedOptions) {
    // Tests what was typed, not the resulting settings: --root is refused with --display=terminal
    // even when --window-id has switched it off. For "--scale=2 --display=terminal" the message is
    // "--scale is for the window, not --display=terminal".
    if (option.forDisplay != DisplayKind::Auto && option.forDisplay != chosen && given.count(option.flag) != 0) {
      throw UsageError{std::string(option.flag) + " is for the " + DisplayName(option.forDisplay) + ", not --display=" +
                       DisplayName(chosen)};
    }
  }
}

}  // namespace

// Null when the option was not given. The pointer reaches into ownValues and must not outlive this
// Options.
const std::string* Options::OwnValue(const std::string& flag) const {
  const auto value = ownValues.find(flag);
  return value == ownValues.end() ? nullptr : &value->second;
}

uint32_t ProgramInfo::PassesPerSecond(const Options& options) const {
  // 0 stands for a program that sets no pace function.
  return pace != nullptr ? pace(options) : 0;
}

// Builds the error without throwing it, so callers write "throw BadValue(...)" and the end of that
// path stays visible to the reader and the compiler.
UsageError BadValue(const std::string& flag, const std::string& text, const std::string& what) {
  return {flag + ": " + Quoted(text) + " " + what};
}

// Both bounds are included. The whole text has to be digits: from_chars takes no spaces, no plus
// sign and, for an unsigned type, no minus sign.
uint64_t ParseWhole(const std::string& flag, const std::string& text, uint64_t low, uint64_t high) {
  uint64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The checks cover different input: status catches "abc" and a number beyond 64 bits, end
  // catches "12x", where parsing stops after 12, and the bounds catch the rest.
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw BadValue(flag, text, "is not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

std::string UsageErrorLine(const ProgramInfo& program, const std::string& text) {
  return program.name + ": " + text + " (see '" + program.name + " --help')\n";
}

std::optional<uint64_t> ParseWindowId(const std::string& text) {
  // The prefix counts only with something after it. A bare "0x" is read as decimal, stops at the
  // "x" and is refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  // from_chars does not accept a "0x" prefix even in base 16, so it is skipped: "0x1f" is parsed
  // from "1f" and gives 31.
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  uint64_t id = 0;
  const auto [end, status] = std::from_chars(first, last, id, hex ? 16 : 10);
  // Accepts 1 to 4294967295. Zero is refused because windowId uses it for "none".
  if (first == last || status != std::errc() || end != last || id == 0 || id > UINT32_MAX) return std::nullopt;
  return id;
}

// The result is either the options to run with or the exit status to end with at once: 0 after
// help or version, 2 after a bad command line. Help goes to out and errors to err.
std::variant<Options, int> ParseCommandLine(const ProgramInfo& program, int argc, const char* const* argv,
                                            std::ostream& out, std::ostream& err) {
  try {
    const Given given = ReadArguments(program, argc, argv);
    RefuseRepeatedValues(program, given);
    // Served before the values are parsed, so "--steps=0 --help" prints the help. An unknown or
    // repeated option has already been refused above, and --help does not hide it.
    if (given.count("--help") != 0) {
      out << Usage(program);
      return 0;
    }
    // Reached only without --help, which wins when both are given.
    if (given.count("--version") != 0) {
      out << program.name << ' ' << kVersion << '\n';
      return 0;
    }
    const Options options = ReadValues(program, given);
    // Needs the finished options, because it compares the display kind and the step count with
    // what was given.
    RefuseWhatCannotRun(program, given, options);
    return options;
  } catch (const UsageError& e) {
    err << UsageErrorLine(program, e.text);
    return 2;
  }
}
