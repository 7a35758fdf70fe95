/*
 * Turns the command line into Options or an exit code. CanonicalWords first rewrites the arguments
 * so that each option has one spelling and its value attached, and refuses what does not fit.
 * CLI11 then stores the values as plain text, and ParseCommandLine converts them with the small
 * parsers here and checks the combinations. Bad input travels as a thrown UsageError to one
 * handler at the end, which prints a single line and returns 2.
 */
#include "screen/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <initializer_list>
#include <utility>
#include <limits>
#include <ostream>
#include <vector>

namespace {

// Bad input: the text says what is wrong and what is allowed.
struct UsageError {
  // Holds neither program name nor line break; UsageErrorLine adds both.
  std::string text;
};

// Takes text only when from_chars consumes all of it, so '12x', '+5', ' 5' and '-1' are refused,
// as are numbers too large for 64 bits or outside low to high. Both bounds are themselves allowed.
uint64_t ParseWhole(const std::string& flag, const std::string& text, uint64_t low, uint64_t high) {
  uint64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw UsageError{flag + ": '" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high)};
  }
  return value;
}

// The value named by text among the flag's choices, in the order the message lists them.
template <typename Value>
Value ParseChoice(const std::string& flag, const std::string& text,
                  std::initializer_list<std::pair<const char*, Value>> choices) {
  // Grows while the choices are tried, so it is complete just when none matched and the message
  // needs it.
  std::string names;
  for (const auto& [name, value] : choices) {
    if (text == name) return value;
    names += names.empty() ? name : std::string(", ") + name;
  }
  throw UsageError{flag + ": '" + text + "' is not one of " + names};
}

// Fits in 32 bits, so the cast in ParseSpeed loses nothing. The same number is spelled out in
// ParseSpeed's message and in the help text, which must change with it.
constexpr uint64_t kMaxSpeed = 100'000'000;

uint32_t ParseSpeed(const std::string& text) {
  // 0 means unpaced, which is why a numeric speed starts at 1.
  if (text == "max") return 0;
  try {
    return static_cast<uint32_t>(ParseWhole("--speed", text, 1, kMaxSpeed));
  } catch (const UsageError&) {
    // Replaces ParseWhole's message, which would not mention max as a possible value.
    throw UsageError{"--speed: '" + text + "' is neither max nor a whole number from 1 to 100000000"};
  }
}

// Builds the help text, with the trails options placed before --help only for a program that takes
// them. Ranges and defaults are plain text here, so a change to Options or to a limit in
// ParseCommandLine has to be repeated by hand.
std::string Usage(const ProgramInfo& program) {
  const std::string trailsOptions =
      "  --seed=N           start the random generator at N (0 to 4294967295) instead\n"
      "                     of the time of day: the same seed gives the same pictures\n"
      "  --speed=N|max      iterations per second (1 to 100000000, default 2500);\n"
      "                     max runs as fast as the machine allows\n"
      "  --exact-path=fast|extended  how the brush's path is computed (default fast:\n"
      "                     in double, falling back to extended precision where a\n"
      "                     rounding could differ; extended: x87 extended precision\n"
      "                     throughout); both give the same pictures\n";
  return "Usage: " + program.name + " [OPTION]...\n" + program.summary +
         "\n"
         "Runs until a key is pressed, then prints its closing line.\n"
         "\n"
         "  --display=auto|window|terminal|none  where to show the effect (default auto:\n"
         "                     a window when a graphical display is there, else the\n"
         "                     terminal)\n"
         "  --steps=N          end after N passes of the main loop, as if a key had been\n"
         "                     pressed (1 to 9223372036854775807); needed with\n"
         "                     --display=none\n"
         "  --screenshot=FILE  at the end, write the picture as a 320x200 indexed PNG\n"
         "                     (- for standard output)\n"
         "  --record=FILE      record what is shown as an animated GIF at the real pace\n"
         "                     (320x240, looping; - for standard output)\n"
         "  --scale=N          window size as N times 320x240 (1 to 16, default 3; at\n"
         "                     most the largest 4:3 window that fits the screen)\n"
         "  --fullscreen       start the window full screen (Alt+Enter or F11 toggles)\n"
         "  --filter=sharp|nearest|linear  window scaling (default sharp: whole multiples,\n"
         "                     then one smooth step to the exact 4:3 size)\n"
         "  --window-id=ID     draw into an existing X11 window (decimal or 0x hex), as a\n"
         "                     screensaver's preview does; it wins over --root\n"
         "  --root             draw on the virtual root: the screensaver's window named\n"
         "                     by XSCREENSAVER_WINDOW (used even without --root), else\n"
         "                     the desktop background; -root and -window-id ID, as\n"
         "                     older daemons write them, are taken too\n"
         "  --colors=auto|24bit|256|palette  terminal colours (default auto: palette\n"
         "                     when the terminal answers a query for its palette, else\n"
         "                     24-bit when COLORTERM is truecolor or 24bit, else 256)\n" +
         (program.trailsOptions ? trailsOptions : "") +
         "  -h, --help         show this help and exit\n"
         "  --version          show the version and exit\n"
         "\n"
         "Exit status: 0 normal end (a key, the close button, SIGINT, SIGTERM, SIGHUP,\n"
         "--steps), 1 no display or an output file failed, 2 bad command line,\n"
         "130 interrupted while signing off, 205 floating-point overflow.\n";
}

// Says what is wrong with an argument that is no option of this program.
UsageError UnexpectedArgument(const ProgramInfo& program, const std::string& argument) {
  // A word with a leading dash is reported as an option, without its value: '--sped=5' is named as
  // '--sped'. A lone '-' counts as an ordinary word.
  if (argument.rfind("-", 0) == 0 && argument != "-") {
    const std::string flag = argument.substr(0, argument.find('='));
    if (!program.trailsOptions && (flag == "--seed" || flag == "--speed" || flag == "--exact-path")) {
      return {"unknown option '" + flag + "' (it is an option of trails)"};
    }
    return {"unknown option '" + flag + "'"};
  }
  return {"unexpected argument '" + argument + "' (no file names or words are taken, only options)"};
}

// One way of writing an option on the command line, and the option it means.
struct Spelling {
  const char* word;    // as typed: "--steps", "-h"
  const char* option;  // the name CLI11 is given: "--steps", "--help"
  bool takesValue;
  // FindSpelling passes over such an entry for a program without trailsOptions, so the word is
  // reported as unknown there.
  bool trailsOnly = false;
};

// An option needs an entry here as well as its registration in ParseCommandLine; without the entry
// CanonicalWords refuses it before CLI11 sees it. Several words may lead to one option, as '-root'
// and '--root' do.
constexpr Spelling kSpellings[] = {
    {"-h", "--help", false},          {"--help", "--help", false},
    {"--version", "--version", false}, {"--display", "--display", true},
    {"--steps", "--steps", true},     {"--screenshot", "--screenshot", true},
    {"--record", "--record", true},   {"--scale", "--scale", true},
    {"--fullscreen", "--fullscreen", false}, {"--filter", "--filter", true},
    {"--window-id", "--window-id", true},    {"--root", "--root", false},
    {"--colors", "--colors", true},   {"--seed", "--seed", true, true},
    // Older screensaver daemons write these two single-dash spellings.
    {"-root", "--root", false},       {"-window-id", "--window-id", true},
    {"--speed", "--speed", true, true}, {"--exact-path", "--exact-path", true, true},
};

// Compares whole words, so an abbreviation such as '--step' is not found. The result points into
// the constant table and is null when nothing matches.
const Spelling* FindSpelling(const ProgramInfo& program, const std::string& word) {
  for (const Spelling& spelling : kSpellings) {
    if (word == spelling.word && (program.trailsOptions || !spelling.trailsOnly)) return &spelling;
  }
  return nullptr;
}

// The arguments as "--option=value" and "--flag" words, checked for what CLI11 would take
// wrongly: an empty value, a next word that is an option taken as a value, a value given
// to a flag, anything after "--" (which ends the options), an unknown option.
std::vector<std::string> CanonicalWords(const ProgramInfo& program, int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A '--' at the very end is harmless and is dropped; with anything after it, the next argument
    // is named in the error.
    if (argument == "--") {
      if (i + 1 < argc) {
        throw UsageError{"unexpected argument '" + std::string(argv[i + 1]) +
                         "' ('--' ends the options, and no file names or words are taken)"};
      }
      break;
    }
    // Catches an empty argument, a lone '-' and words without a dash before the table is searched.
    if (argument.size() < 2 || argument[0] != '-') throw UnexpectedArgument(program, argument);
    const auto equals = argument.find('=');
    // Without '=', equals is npos and substr returns the whole argument.
    const std::string word = argument.substr(0, equals);
    const Spelling* spelling = FindSpelling(program, word);
    if (spelling == nullptr) throw UnexpectedArgument(program, argument);
    const std::string option = spelling->option;
    if (!spelling->takesValue) {
      // Even '--root=' with nothing after the sign is refused, since only the sign's presence is
      // tested.
      if (equals != std::string::npos) throw UsageError{word + ": takes no value (it is a flag: give it alone)"};
      words.push_back(option);
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      // Splits at the first '=', so '--record=a=b.gif' keeps 'a=b.gif' as its value.
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc && (argv[i + 1][0] != '-' || std::string(argv[i + 1]) == "-")) {
      // Takes the next argument and moves the loop past it. An argument with a leading dash is
      // taken only when it is exactly '-': '--record -' means standard output, while '--steps
      // --root' leaves the value empty and is reported below. A file name such as '-a.png'
      // therefore has to be attached with '='.
      value = argv[++i];
    }
    // Reached with an empty value by '--steps=', by an empty next argument and by a missing one,
    // so all three get the same message.
    if (value.empty()) throw UsageError{word + ": needs a value (" + word + "=VALUE)"};
    // Attaching the value with '=' keeps CLI11 from reading one that starts with a dash as another
    // option.
    words.push_back(option + "=" + value);
  }
  return words;
}

}  // namespace

std::string UsageErrorLine(const ProgramInfo& program, const std::string& text) {
  return program.name + ": " + text + " (see '" + program.name + " --help')\n";
}

std::optional<uint64_t> ParseWindowId(const std::string& text) {
  // A bare '0x' is too short to count as hex; it is read as decimal, stops at the 'x' and is
  // refused below.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  uint64_t id = 0;
  const auto [end, status] = std::from_chars(first, last, id, hex ? 16 : 10);
  // The id is read into 64 bits so that the upper limit can be checked instead of wrapping:
  // 0x100000000 is refused, 0xffffffff accepted. Comparing first with last catches empty text.
  if (first == last || status != std::errc() || end != last || id == 0 || id > UINT32_MAX) return std::nullopt;
  return id;
}

// Runs in a fixed order: tidy the words, let CLI11 sort them, answer help or version, convert
// values, check combinations. Because help comes before conversion, '--help --steps=abc' still
// prints the help, while '--help' beside an unknown option is an error, as the words are checked
// first.
std::variant<Options, int> ParseCommandLine(const ProgramInfo& program, int argc, const char* const* argv,
                                            std::ostream& out, std::ostream& err) {
  CLI::App app(program.summary, program.name);
  // Called without a name, this removes CLI11's built-in help option, leaving -h and --help free
  // for the plain flag below, which is answered with Usage.
  app.set_help_flag();
  // Makes CLI11 collect words it does not know instead of throwing, so that the check after the
  // parse can report them through UnexpectedArgument.
  app.allow_extras();
  bool help = false, version = false;
  // All values are received as text, so range and choice errors come from the parsers above and
  // not from CLI11's conversions.
  std::string display, steps, screenshot, record, scale, seed, speed, filter, windowId, exactPath, colors;
  Options options;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_option("--display", display);
  app.add_option("--steps", steps);
  app.add_option("--screenshot", screenshot);
  app.add_option("--record", record);
  app.add_option("--scale", scale);
  app.add_flag("--fullscreen", options.fullscreen);
  app.add_option("--filter", filter);
  app.add_option("--window-id", windowId);
  app.add_flag("--root", options.root);
  app.add_option("--colors", colors);
  // Asking CLI11 for the count of an option that was never registered throws, so later uses of
  // these three names must test trailsOptions first.
  if (program.trailsOptions) {
    app.add_option("--seed", seed);
    app.add_option("--speed", speed);
    app.add_option("--exact-path", exactPath);
  }
  try {
    // The inner try only turns CLI11's parse errors into UsageError; one thrown by CanonicalWords
    // passes straight through to the outer handler.
    try {
      const std::vector<std::string> words = CanonicalWords(program, argc, argv);
      // Holds pointers into the strings of words, which must stay unchanged until the parse is
      // done. The first slot is the program name, which CLI11 does not treat as an argument.
      std::vector<const char*> canonical{argv[0]};
      for (const std::string& word : words) canonical.push_back(word.c_str());
      app.parse(static_cast<int>(canonical.size()), canonical.data());
    } catch (const CLI::ParseError& e) {
      std::string text = e.what();
      // The report must stay on one line, so line breaks in CLI11's text become spaces.
      for (char& c : text) {
        if (c == '\n') c = ' ';
      }
      // This and the next replacement match CLI11's wording literally; where the wording differs,
      // its text goes out as it is.
      if (const auto missing = text.find(" 1 required TEXT missing"); missing != std::string::npos) {
        text.replace(missing, std::string::npos, " needs a value");
      }
      // For example, '--steps: At Most 1 required but received 2' becomes '--steps: given more
      // than once'.
      if (const auto repeated = text.find(" At Most 1 required but received"); repeated != std::string::npos) {
        text.replace(repeated, std::string::npos, " given more than once");
      }
      throw UsageError{text};
    }
    // CanonicalWords lets only listed options through, so a word is left over here only if the
    // table names an option that was not registered above.
    if (const auto extras = app.remaining(); !extras.empty()) throw UnexpectedArgument(program, extras.front());
    if (help) {
      out << Usage(program);
      return 0;
    }
    if (version) {
      out << program.name << ' ' << kVersion << '\n';
      return 0;
    }
    if (!display.empty() || app.count("--display")) {
      options.display = ParseChoice("--display", display,
                                    {std::pair{"auto", DisplayKind::Auto}, {"window", DisplayKind::Window},
                                     {"terminal", DisplayKind::Terminal}, {"none", DisplayKind::None}});
    }
    if (app.count("--steps")) {
      // Starting at 1 keeps 0 for its meaning in Options: run until a key.
      options.steps = ParseWhole("--steps", steps, 1, std::numeric_limits<int64_t>::max());
    }
    // An empty value was already refused by CanonicalWords, so an empty string here means that the
    // option was not given.
    options.screenshot = screenshot;
    options.record = record;
    if (screenshot == "-" && record == "-") {
      throw UsageError{"--screenshot and --record cannot both write to standard output"};
    }
    if (app.count("--scale")) options.scale = static_cast<int>(ParseWhole("--scale", scale, 1, 16));
    if (app.count("--filter")) {
      options.filter = ParseChoice("--filter", filter,
                                   {std::pair{"sharp", Filter::Sharp}, {"nearest", Filter::Nearest}, {"linear", Filter::Linear}});
    }
    if (app.count("--window-id")) {
      const auto id = ParseWindowId(windowId);
      if (!id) throw UsageError{"--window-id: '" + windowId + "' is not a window id (decimal or 0x hex, not 0)"};
      options.windowId = *id;
    }
    // A settings tool's preview appends --window-id to an entry that already says --root.
    if (options.windowId != 0) options.root = false;
    if (program.trailsOptions && app.count("--seed")) {
      options.seed = static_cast<uint32_t>(ParseWhole("--seed", seed, 0, UINT32_MAX));
    }
    if (program.trailsOptions && app.count("--speed")) options.passesPerSecond = ParseSpeed(speed);
    if (program.trailsOptions && app.count("--exact-path")) {
      options.exactPath =
          ParseChoice("--exact-path", exactPath, {std::pair{"fast", ExactPath::Fast}, {"extended", ExactPath::Extended}});
    }
    if (app.count("--colors")) {
      options.colors = ParseChoice("--colors", colors,
                                   {std::pair{"auto", ColorChoice::Auto}, {"24bit", ColorChoice::TrueColor},
                                    {"256", ColorChoice::Palette256}, {"palette", ColorChoice::Indexed}});
    }
    // The combination checks come after the conversions because they depend on the final display,
    // steps and speed.
    if (options.display == DisplayKind::None) {
      if (options.steps == 0) throw UsageError{"--display=none needs --steps=N, or it would never end"};
      // Without --speed the default of 2500 gives a pace and passes; only --speed=max, stored as
      // 0, is refused.
      if (!record.empty() && program.trailsOptions && options.passesPerSecond == 0) {
        throw UsageError{"--record needs a pace: --speed=max with --display=none has none (give --speed=N)"};
      }
    }
    if (options.display == DisplayKind::None || options.display == DisplayKind::Terminal) {
      const std::string chosen = options.display == DisplayKind::None ? "none" : "terminal";
      for (const char* flag : {"--scale", "--fullscreen", "--filter", "--window-id", "--root"}) {
        // Tests whether the flag was given, not its value, so even --scale=3, the default, is
        // refused.
        if (app.count(flag)) throw UsageError{std::string(flag) + " is for the window, not --display=" + chosen};
      }
    }
    // As with the window options above, auto is let through, because OpenDisplay settles only
    // later whether a window or the terminal is used.
    if ((options.display == DisplayKind::None || options.display == DisplayKind::Window) && app.count("--colors")) {
      const std::string chosen = options.display == DisplayKind::None ? "none" : "window";
      throw UsageError{"--colors is for the terminal, not --display=" + chosen};
    }
  } catch (const UsageError& e) {
    err << UsageErrorLine(program, e.text);
    return 2;
  }
  return options;
}
