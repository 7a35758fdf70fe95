/*
 * Runs the command-line parser on argument lists and checks the options it yields, the text it
 * prints and the exit status it asks for. A helper builds the argument vector and captures both
 * output streams, so a test sees just what a user would. The same parser is tried with plasma,
 * with trails and with a small program defined here, which shows how a program's own options are
 * listed, read and checked beside the shared ones. The last tests cover how user text is quoted in
 * messages, first through the quoting functions alone and then through whole error messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <vector>

#include "main/programs.h"
#include "shell/options.h"
#include "process/shell_quote.h"
#include "trails/trails_program.h"

namespace {

// The programs as the binaries hold them.
const ProgramTable kPrograms = BothPrograms();
// Both references are bound to what Find returns from kPrograms, so the table has to be defined
// above them: objects in one source file are initialised in the order they are written. kLevels
// further down relies on kTrails in the same way.
const ProgramInfo& kPlasma = kPrograms.Find("plasma")->info;
const ProgramInfo& kTrails = kPrograms.Find("trails")->info;

struct Parsed {
  std::variant<Options, int> result;
  std::string out, err;
};

// Puts the program's name in front as argv[0], so args lists only what a user would type after it.
// The result holds either the Options to run with or the exit status to end with at once: 0 after
// help or version, 2 after bad input. A test that calls std::get for the wrong one of the two
// fails by the exception it throws.
Parsed Parse(std::vector<const char*> args, const ProgramInfo& program = kPlasma) {
  args.insert(args.begin(), program.name.c_str());
  std::ostringstream out, err;
  auto result = ParseCommandLine(program, static_cast<int>(args.size()), args.data(), out, err);
  return {result, out.str(), err.str()};
}

TEST(CommandLine, Defaults) {
  const auto parsed = Parse({});
  const auto& options = std::get<Options>(parsed.result);
  EXPECT_EQ(options.display.kind, DisplayKind::Auto);
  // 0 means that no number of steps was given. It can't be mistaken for a user's value, because
  // --steps=0 is refused as bad input.
  EXPECT_EQ(options.steps, 0u);
  EXPECT_EQ(options.display.scale, 3);
  EXPECT_FALSE(options.display.fullscreen);
  EXPECT_TRUE(options.screenshot.empty());
  EXPECT_TRUE(options.ownValues.empty());
  EXPECT_EQ(kPlasma.PassesPerSecond(options), 0u);
  const auto trails = std::get<Options>(Parse({}, kTrails).result);
  EXPECT_FALSE(ReadTrailsOptions(trails).seed.has_value());
  EXPECT_EQ(ReadTrailsOptions(trails).passesPerSecond, 2500u);
  EXPECT_EQ(kTrails.PassesPerSecond(trails), 2500u);
}

TEST(CommandLine, ValuesInBothSpellings) {
  const auto parsed = Parse({"--display=none", "--steps", "9223372036854775807", "--screenshot=-"});
  const auto& options = std::get<Options>(parsed.result);
  EXPECT_EQ(options.display.kind, DisplayKind::Headless);
  // 2^63 - 1 is the largest count accepted; one more, 9223372036854775808, is refused among the
  // bad inputs below although it would fit in 64 unsigned bits.
  EXPECT_EQ(options.steps, 9223372036854775807u);
  EXPECT_EQ(options.screenshot, "-");
  const auto window = std::get<Options>(Parse({"--display=window", "--scale=16", "--fullscreen"}).result).display;
  EXPECT_EQ(window.scale, 16);
  EXPECT_TRUE(window.fullscreen);
  EXPECT_EQ(window.filter, Filter::Sharp);
  // With no --display the kind stays Auto, and then options for the window and options for the
  // terminal are both accepted, as here and with --colors below. Only naming a display makes the
  // other one's options an error.
  const auto embedded = std::get<Options>(Parse({"--filter=nearest", "--window-id=0x2A00007"}).result).display;
  EXPECT_EQ(embedded.filter, Filter::Nearest);
  // Hex and decimal spell the same id: 0x2A00007 is 42 x 2^20 + 7 = 44040199, the number in the
  // next check. The digits may be upper or lower case, as the table of the next test shows.
  EXPECT_EQ(embedded.windowId, 0x2A00007u);
  EXPECT_EQ(std::get<Options>(Parse({"--filter=linear", "--window-id", "44040199"}).result).display.windowId, 44040199u);
  EXPECT_TRUE(std::get<Options>(Parse({"--root"}).result).display.root);
  const auto terminal = std::get<Options>(Parse({"--display=terminal", "--colors=256"}).result).display;
  EXPECT_EQ(terminal.kind, DisplayKind::Terminal);
  EXPECT_EQ(terminal.colours, ColourChoice::Palette256);
  EXPECT_EQ(std::get<Options>(Parse({"--colors=24bit"}).result).display.colours, ColourChoice::Rgb24);
  EXPECT_EQ(std::get<Options>(Parse({"--colors=palette"}).result).display.colours, ColourChoice::Indexed);
  EXPECT_EQ(std::get<Options>(Parse({"--colors=16"}).result).display.colours, ColourChoice::Standard16);
  EXPECT_EQ(std::get<Options>(Parse({}).result).display.colours, ColourChoice::Auto);
  const std::pair<const char*, PixelChoice> pixels[] = {
      {"--pixels=auto", PixelChoice::Auto}, {"--pixels=kitty", PixelChoice::Kitty},
      {"--pixels=sixel", PixelChoice::Sixel}, {"--pixels=off", PixelChoice::Off}};
  for (const auto& [flag, choice] : pixels) {
    EXPECT_EQ(std::get<Options>(Parse({flag}).result).display.pixels, choice) << flag;
  }
  EXPECT_EQ(std::get<Options>(Parse({}).result).display.pixels, PixelChoice::Off);
}

// How the screensaver daemons write the window to draw into, old and new; --window-id wins.
TEST(CommandLine, WindowToDrawInto) {
  // An id clears root whichever of the two comes first, so a caller never sees both set. The
  // single-dash spellings exist for root and window-id alone: -fullscreen and -display=none are
  // unknown options, and so is -Root, since case counts. The single-dash -window-id takes its id
  // from the next argument.
  struct Case {
    std::vector<const char*> args;
    uint64_t windowId;
    bool root;
  };
  const Case cases[] = {
      {{}, 0, false},
      {{"--root"}, 0, true},
      {{"-root"}, 0, true},
      {{"--window-id=0x2a00007"}, 0x2a00007, false},
      {{"--window-id", "0x2a00007"}, 0x2a00007, false},
      {{"-window-id", "0x2a00007"}, 0x2a00007, false},
      {{"-window-id", "44040199"}, 44040199, false},
      {{"--root", "--window-id", "0x400001"}, 0x400001, false},
      {{"--window-id=0x400001", "--root"}, 0x400001, false},
      {{"-root", "-window-id", "0x400001"}, 0x400001, false},
      {{"--scale=2", "-root", "--filter=linear"}, 0, true},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed.result)) << parsed.err;
    const auto& display = std::get<Options>(parsed.result).display;
    EXPECT_EQ(display.windowId, c.windowId) << parsed.err;
    EXPECT_EQ(display.root, c.root);
  }
  // Only windowId and root are compared in the loop, so this repeats the last row to show that
  // -root, which takes no value, leaves the option after it to be parsed as usual.
  EXPECT_EQ(std::get<Options>(Parse({"--scale=2", "-root", "--filter=linear"}).result).display.filter, Filter::Linear);
}

TEST(CommandLine, ValuesThatLookLikeOptionsOrDashes) {
  // After an equals sign any text that isn't empty is the value, even one that starts with a dash.
  // As a separate argument a lone dash is still a value, but --steps -5 is refused because -5
  // looks like an option. A separate value is not split at an equals sign, so a=b.png stays whole,
  // and a final -- with nothing after it is accepted.
  EXPECT_EQ(std::get<Options>(Parse({"--record=-x"}).result).record, "-x");
  EXPECT_EQ(std::get<Options>(Parse({"--record", "-"}).result).record, "-");
  EXPECT_EQ(std::get<Options>(Parse({"--screenshot", "a=b.png"}).result).screenshot, "a=b.png");
  const auto ended = std::get<Options>(Parse({"--display=none", "--steps", "5", "--"}).result);
  EXPECT_EQ(ended.steps, 5u);
  EXPECT_EQ(ReadTrailsOptions(std::get<Options>(Parse({"--seed", "7"}, kTrails).result)).seed, 7u);
}

// trails' own options as trails reads them.
TrailsOptions ParseTrails(std::vector<const char*> args) {
  // Expects arguments that parse: for a refused command line the variant holds an int, std::get
  // throws std::bad_variant_access, and the calling test fails there.
  return ReadTrailsOptions(std::get<Options>(Parse(std::move(args), kTrails).result));
}

TEST(CommandLine, TrailsSeedSpeedAndArithmetic) {
  const auto options = ParseTrails({"--seed=4294967295", "--speed=100000000"});
  EXPECT_EQ(options.seed, 4294967295u);
  EXPECT_EQ(options.passesPerSecond, 100000000u);
  // max is stored as 0 passes a second. A typed --speed=0 is refused, so 0 can only have come from
  // max. Recording needs a pace, which is why max together with --record is among the bad inputs
  // below.
  EXPECT_EQ(ParseTrails({"--seed=0", "--speed=max"}).passesPerSecond, 0u);
  EXPECT_EQ(kTrails.PassesPerSecond(std::get<Options>(Parse({"--speed=max"}, kTrails).result)), 0u);
  EXPECT_EQ(kTrails.PassesPerSecond(std::get<Options>(Parse({"--speed=7"}, kTrails).result)), 7u);
  EXPECT_EQ(ParseTrails({"--seed=0"}).seed, 0u);
  EXPECT_EQ(ParseTrails({}).arithmetic, PathArithmetic::Double);
  EXPECT_EQ(ParseTrails({"--exact-path=extended"}).arithmetic, PathArithmetic::Extended);
  EXPECT_EQ(ParseTrails({"--exact-path=fast"}).arithmetic, PathArithmetic::Double);
  // A program's own options appear only in its own help. Plasma's help leaves --speed out, though
  // its error message for --speed names trails as the owner.
  EXPECT_NE(Parse({"--help"}, kTrails).out.find("--speed=N|max"), std::string::npos);
  EXPECT_EQ(Parse({"--help"}).out.find("--speed"), std::string::npos);
}

// A program of the tests' own: one option of its own, refused with --record, and trails'
// options named as trails'.
const ProgramInfo kLevels{
    .name = "levels",
    .summary = "A test summary.",
    .options = {{"--level", "  --level=N          a level from 1 to 9\n"}},
    .read =
        [](const Options& options) {
          // OwnValue gives null when the option wasn't on the command line, so an absent --level
          // is not an error. The parsed number is dropped: the call is here for its range check,
          // which turns --level=0 into a message naming 1 to 9.
          if (const std::string* level = options.OwnValue("--level")) ParseWhole("--level", *level, 1, 9);
        },
    .check =
        [](const Options& options) {
          // Looks at options in combination, where read looks at one value by itself. It reports
          // by throwing UsageError, whose text comes out after the program's name as one line on
          // the error stream, with exit status 2.
          if (options.OwnValue("--level") != nullptr && !options.record.empty()) throw UsageError{"--level is not recorded"};
        },
    .others = {&kTrails},
};

TEST(CommandLine, AProgramsOwnOptions) {
  const auto parsed = Parse({"--level", "3"}, kLevels);
  ASSERT_TRUE(std::holds_alternative<Options>(parsed.result)) << parsed.err;
  const auto& options = std::get<Options>(parsed.result);
  ASSERT_NE(options.OwnValue("--level"), nullptr);
  EXPECT_EQ(*options.OwnValue("--level"), "3");
  EXPECT_EQ(options.OwnValue("--seed"), nullptr);
  // kLevels sets no pace of its own, and its rate is then 0.
  EXPECT_EQ(kLevels.PassesPerSecond(options), 0u);
  // Its help lines come after the shared options and before --help's.
  const std::string help = Parse({"--help"}, kLevels).out;
  EXPECT_NE(help.find("else cells)\n  --level=N          a level from 1 to 9\n  -h, --help"), std::string::npos) << help;
  EXPECT_EQ(Parse({"--help"}).out.find("--level"), std::string::npos);

  // One complaint, the first in this order: how it is written, a repeat, the values (the
  // window's, the program's own, the terminal's), a headless run without an end, the
  // program's own check, an option for a display not chosen.
  const struct {
    // Each row breaks two or more rules where it tests the order, and says is the complaint that
    // must win. With --level=0 and --steps given twice, the repeat is reported and the bad level
    // is not. --scale=0 comes before --level=0, which comes before --colors=88, whatever order
    // they are typed in. In the row with --steps=1, --scale=2 and a recorded level, the program's
    // own check speaks before the complaint that --scale has no window to apply to.
    std::vector<const char*> args;
    const char* says;
  } cases[] = {
      {{"--level"}, "--level: needs a value (--level=VALUE)"},
      {{"--level=1", "--level=2"}, "--level: given more than once"},
      {{"--level=0", "--steps=1", "--steps=2"}, "--steps: given more than once"},
      {{"--seed=1"}, "unknown option '--seed' (it is an option of trails)"},
      {{"--level=0"}, "--level: '0' is not a whole number from 1 to 9"},
      {{"--level=0", "--scale=0"}, "--scale: '0'"},
      {{"--colors=88", "--level=0"}, "--level: '0'"},
      {{"--display=none", "--level=2", "--record=a.gif"}, "--display=none needs --steps=N"},
      {{"--display=none", "--steps=1", "--scale=2", "--level=2", "--record=a.gif"}, "--level is not recorded"},
      {{"--display=terminal", "--scale=2", "--level=2"}, "--scale is for the window, not --display=terminal"},
  };
  for (const auto& c : cases) {
    const auto bad = Parse(c.args, kLevels);
    ASSERT_TRUE(std::holds_alternative<int>(bad.result)) << c.says;
    EXPECT_EQ(std::get<int>(bad.result), 2) << c.says;
    // The program's name is joined to the expected text, so this also proves that nothing comes
    // between them. Only the start of the message need be given: "--scale: '0'" matches whatever
    // range follows it.
    EXPECT_NE(bad.err.find(std::string("levels: ") + c.says), std::string::npos) << bad.err;
  }
}

TEST(CommandLine, HelpAndVersionPrintAndEndWithZero) {
  const auto help = Parse({"--help"});
  EXPECT_EQ(std::get<int>(help.result), 0);
  EXPECT_NE(help.out.find("Usage: plasma [OPTION]..."), std::string::npos);
  for (const char* flag : {"--display=", "--steps=", "--screenshot=", "--scale=", "--fullscreen", "--filter=", "--window-id=",
                           "--root", "--version"}) {
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  }
  const auto version = Parse({"--version"});
  EXPECT_EQ(std::get<int>(version.result), 0);
  // Compared whole, unlike the help text, so any extra word or second line in the version output
  // fails here.
  EXPECT_EQ(version.out, std::string("plasma ") + kVersion + "\n");
}

TEST(CommandLine, BadInputIsOneLineAndExitTwo) {
  // Rows without a program run as plasma. The numeric rows sit just outside a limit: 4294967296 is
  // 2^32, one past the largest seed, and 0x100000000 is the same number as a window id. An option
  // is reported as typed when its value is missing, so -window-id keeps its single dash, but -root
  // for the wrong display is reported as --root.
  struct Case {
    std::vector<const char*> args;
    const char* says;
    // A reference rather than a copy, bound to kPlasma unless the row names another program.
    // Whatever a row names has to outlive the table, which holds for the programs defined at
    // namespace scope above.
    const ProgramInfo& program = kPlasma;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--seed=1"}, "unknown option '--seed' (it is an option of trails)"},
      {{"--speed=max"}, "unknown option '--speed' (it is an option of trails)"},
      {{"--seed=-1"}, "--seed: '-1' is not a whole number from 0 to 4294967295", kTrails},
      {{"--seed=4294967296"}, "--seed: '4294967296'", kTrails},
      {{"--seed=ten"}, "--seed: 'ten'", kTrails},
      {{"--speed=0"}, "--speed: '0' is neither max nor a whole number from 1 to 100000000", kTrails},
      {{"--speed=100000001"}, "--speed: '100000001'", kTrails},
      {{"--speed=-3"}, "--speed: '-3'", kTrails},
      {{"--speed=fast"}, "--speed: 'fast'", kTrails},
      {{"--display=none", "--steps=5", "--speed=max", "--record=a.gif"}, "--record needs a pace", kTrails},
      {{"--screenshot=-", "--record=-"}, "cannot both write to standard output"},
      {{"--exact-path=extended"}, "unknown option '--exact-path' (it is an option of trails)"},
      {{"--exact-path=double"}, "--exact-path: 'double' is not one of fast, extended", kTrails},
      {{"picture.png"}, "unexpected argument 'picture.png'"},
      {{"--display=tv"}, "--display: 'tv' is not one of auto, window, terminal, none"},
      {{"--steps=0"}, "--steps: '0' is not a whole number from 1 to 9223372036854775807"},
      {{"--steps=9223372036854775808"}, "from 1 to 9223372036854775807"},
      {{"--steps=-1"}, "--steps: '-1' is not a whole number"},
      {{"--steps=12abc"}, "--steps: '12abc'"},
      {{"--steps="}, "--steps: needs a value"},
      {{"--steps"}, "--steps: needs a value"},
      {{"--steps=1", "--steps=2"}, "--steps: given more than once"},
      {{"--scale=17"}, "--scale: '17' is not a whole number from 1 to 16"},
      {{"--scale=0"}, "--scale: '0'"},
      {{"--screenshot="}, "--screenshot: needs a value"},
      {{"--display=none"}, "--display=none needs --steps=N"},
      {{"--display=none", "--steps=1", "--scale=2"}, "--scale is for the window"},
      {{"--display=none", "--steps=1", "--fullscreen"}, "--fullscreen is for the window"},
      {{"--display=none", "--steps=1", "--filter=linear"}, "--filter is for the window"},
      {{"--display=none", "--steps=1", "--window-id=7"}, "--window-id is for the window"},
      {{"--display=none", "--steps=1", "--root"}, "--root is for the window"},
      {{"--filter=blur"}, "--filter: 'blur' is not one of sharp, nearest, linear"},
      {{"--window-id=0"}, "--window-id: '0' is not a window id (decimal or 0x hex, not 0)"},
      {{"--window-id=0x"}, "--window-id: '0x'"},
      {{"--window-id=12g"}, "--window-id: '12g'"},
      {{"--window-id=-5"}, "--window-id: '-5'"},
      {{"--window-id=0x100000000"}, "--window-id: '0x100000000'"},
      {{"-window-id"}, "-window-id: needs a value (-window-id ID)"},
      {{"-window-id", "--root"}, "-window-id: needs a value (-window-id ID)"},
      {{"--window-id"}, "--window-id: needs a value (--window-id=VALUE)"},
      {{"-display=none"}, "unknown option '-display'"},
      {{"-fullscreen"}, "unknown option '-fullscreen'"},
      {{"-Root"}, "unknown option '-Root'"},
      {{"--display=none", "--steps=1", "-root"}, "--root is for the window"},
      {{"--display=terminal", "--scale=2"}, "--scale is for the window, not --display=terminal"},
      {{"--display=terminal", "--fullscreen"}, "--fullscreen is for the window, not --display=terminal"},
      // A value-taking option never takes an empty value nor the next option as its value.
      {{"--record", "--screenshot=z.png"}, "--record: needs a value"},
      {{"--screenshot", ""}, "--screenshot: needs a value"},
      {{"--screenshot=", "x.png"}, "--screenshot: needs a value"},
      {{"--steps=", "5"}, "--steps: needs a value"},
      {{"--steps", "-5"}, "--steps: needs a value"},
      {{"--seed", "--speed=9"}, "--seed: needs a value", kTrails},
      // Flags take no value, and '--' ends the options.
      {{"--help=foo"}, "--help: takes no value"},
      {{"-h=1"}, "-h: takes no value"},
      {{"--version=1"}, "--version: takes no value"},
      {{"--fullscreen=maybe"}, "--fullscreen: takes no value"},
      {{"--root=yes"}, "--root: takes no value"},
      {{"--", "--steps=1"}, "unexpected argument '--steps=1' ('--' ends the options"},
      {{"--steps=1", "--", "x"}, "unexpected argument 'x'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--colors=88"}, "--colors: '88' is not one of auto, 24bit, 256, 16, palette"},
      {{"--display=window", "--colors=256"}, "--colors is for the terminal, not --display=window"},
      {{"--display=none", "--steps=1", "--colors=256"}, "--colors is for the terminal, not --display=none"},
      {{"--pixels=png"}, "--pixels: 'png' is not one of off, auto, kitty, sixel"},
      {{"--display=window", "--pixels=kitty"}, "--pixels is for the terminal, not --display=window"},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.args, c.program);
    const std::string prefix = c.program.name + ": ", hint = "'" + c.program.name + " --help'";
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result)) << c.says;
    EXPECT_EQ(std::get<int>(parsed.result), 2) << c.says;
    // rfind with position 0 can match only at the very start, so this demands that the message
    // begin with the program's name and a colon; a plain find would accept the name anywhere in
    // the line.
    EXPECT_EQ(parsed.err.rfind(prefix, 0), 0u) << parsed.err;
    EXPECT_NE(parsed.err.find(c.says), std::string::npos) << parsed.err;
    EXPECT_NE(parsed.err.find(hint), std::string::npos) << parsed.err;
    // Exactly one newline means that the complaint and the hint about --help share a line, and
    // that a command line with several mistakes still gets one complaint.
    EXPECT_EQ(std::count(parsed.err.begin(), parsed.err.end(), '\n'), 1) << parsed.err;
    EXPECT_TRUE(parsed.out.empty());
  }
}

// User text in a message as a shell would read it back: one line, no control sequence.
TEST(MessageQuoting, AsTheShellReadsItBack) {
  // Plain text goes in single quotes, or stands bare if it needs none; empty text needs them, or
  // it would vanish from the message. A single quote closes the quotes, is escaped and opens them
  // again: it's becomes 'it'\''s'. Control characters and bytes that aren't valid UTF-8 switch the
  // whole text to the $'...' form, where a quote and a backslash each take a backslash and a valid
  // é stays as it is. One input is written as two adjacent literals because a hex escape would
  // otherwise swallow the digits 31.
  const struct {
    std::string text, quoted, ifNeeded;
  } cases[] = {
      {"12abc", "'12abc'", "12abc"},
      {"shot.png", "'shot.png'", "shot.png"},
      {"-", "'-'", "-"},
      {"dir/a_b@1%+=:,.gif", "'dir/a_b@1%+=:,.gif'", "dir/a_b@1%+=:,.gif"},
      {"", "''", "''"},
      {"a b", "'a b'", "'a b'"},
      {"it's", "'it'\\''s'", "'it'\\''s'"},
      {"~x", "'~x'", "'~x'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'", "caf\xc3\xa9"},  // UTF-8 beyond ASCII is shown as it is
      {"\x1b[31mRED", "$'\\e[31mRED'", "$'\\e[31mRED'"},
      {"1\n2", "$'1\\n2'", "$'1\\n2'"},
      {"a\tb\r", "$'a\\tb\\r'", "$'a\\tb\\r'"},
      {"\x7f\x01", "$'\\x7f\\x01'", "$'\\x7f\\x01'"},
      {"\xff\xfe", "$'\\xff\\xfe'", "$'\\xff\\xfe'"},                         // not UTF-8
      {"\xc2\x9b" "31m", "$'\\xc2\\x9b31m'", "$'\\xc2\\x9b31m'"},             // C1 CSI in UTF-8
      {"\xc0\xaf", "$'\\xc0\\xaf'", "$'\\xc0\\xaf'"},                         // overlong
      {"\xed\xa0\x80", "$'\\xed\\xa0\\x80'", "$'\\xed\\xa0\\x80'"},         // a surrogate
      {"\xe2\x82", "$'\\xe2\\x82'", "$'\\xe2\\x82'"},                         // cut short
      {"\x1b'\\\xc3\xa9", "$'\\e\\'\\\\\xc3\xa9'", "$'\\e\\'\\\\\xc3\xa9'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quoted(c.text), c.quoted) << c.text;
    EXPECT_EQ(QuotedIfNeeded(c.text), c.ifNeeded) << c.text;
  }
}

TEST(MessageQuoting, BadInputWithControlsStaysOneLine) {
  // The same quoting seen from the command line, at each place where user text enters a message: a
  // value, an unknown option's name, a stray argument, and an argument after --. An unknown option
  // is quoted together with its dashes, so they stand inside the $'...' form.
  struct Case {
    std::vector<const char*> args;
    const char* says;
    const ProgramInfo& program = kPlasma;
  };
  const Case cases[] = {
      {{"--steps=\x1b[31mRED"}, "--steps: $'\\e[31mRED' is not a whole number"},
      {{"--steps=1\n2"}, "--steps: $'1\\n2' is not"},
      {{"--scale=\xff"}, "--scale: $'\\xff' is not"},
      {{"--display=\x1b]0;t\x07"}, "--display: $'\\e]0;t\\a' is not one of"},
      {{"--window-id=\r"}, "--window-id: $'\\r' is not a window id"},
      {{"--\x1b[2J"}, "unknown option $'--\\e[2J'"},
      {{"a\nb"}, "unexpected argument $'a\\nb' (no file names"},
      {{"--", "\x1b[2J"}, "unexpected argument $'\\e[2J' ('--' ends"},
      {{"--speed=\n"}, "--speed: $'\\n' is neither max", kTrails},
      {{"--seed=\x9b"}, "--seed: $'\\x9b' is not", kTrails},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.args, c.program);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result)) << c.says;
    EXPECT_NE(parsed.err.find(c.says), std::string::npos) << parsed.err;
    EXPECT_EQ(std::count(parsed.err.begin(), parsed.err.end(), '\n'), 1) << parsed.err;
    // The range stops one short of the end to leave out the closing newline, which the count above
    // has already checked. The casts make bytes from 0x80 up compare as 128 to 255 where char is
    // signed. The test is for printable ASCII, stricter than the quoting itself: a row with a
    // valid é would fail here, although quoting leaves é as it is.
    const bool controlFree = std::none_of(parsed.err.begin(), parsed.err.end() - 1, [](char ch) {
      return static_cast<uint8_t>(ch) < 0x20 || static_cast<uint8_t>(ch) >= 0x7f;
    });
    EXPECT_TRUE(controlFree) << parsed.err;
  }
}

}  // namespace
