#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "screen/options.h"

namespace {

const ProgramInfo kPlasma{"plasma", "A test summary."};

struct Parsed {
  std::variant<Options, int> result;
  std::string out, err;
};

Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "plasma");
  std::ostringstream out, err;
  auto result = ParseCommandLine(kPlasma, static_cast<int>(args.size()), args.data(), out, err);
  return {result, out.str(), err.str()};
}

TEST(CommandLine, Defaults) {
  const auto parsed = Parse({});
  const auto& options = std::get<Options>(parsed.result);
  EXPECT_EQ(options.display, DisplayKind::Auto);
  EXPECT_EQ(options.steps, 0u);
  EXPECT_EQ(options.scale, 3);
  EXPECT_FALSE(options.fullscreen);
  EXPECT_TRUE(options.screenshot.empty());
}

TEST(CommandLine, ValuesInBothSpellings) {
  const auto parsed = Parse({"--display=none", "--steps", "9223372036854775807", "--screenshot=-"});
  const auto& options = std::get<Options>(parsed.result);
  EXPECT_EQ(options.display, DisplayKind::None);
  EXPECT_EQ(options.steps, 9223372036854775807u);
  EXPECT_EQ(options.screenshot, "-");
  const auto window = std::get<Options>(Parse({"--display=window", "--scale=16", "--fullscreen"}).result);
  EXPECT_EQ(window.scale, 16);
  EXPECT_TRUE(window.fullscreen);
}

TEST(CommandLine, HelpAndVersionPrintAndEndWithZero) {
  const auto help = Parse({"--help"});
  EXPECT_EQ(std::get<int>(help.result), 0);
  EXPECT_NE(help.out.find("Usage: plasma [OPTION]..."), std::string::npos);
  for (const char* flag : {"--display=", "--steps=", "--screenshot=", "--scale=", "--fullscreen", "--version"}) {
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  }
  const auto version = Parse({"--version"});
  EXPECT_EQ(std::get<int>(version.result), 0);
  EXPECT_EQ(version.out, std::string("plasma ") + kVersion + "\n");
}

TEST(CommandLine, BadInputIsOneLineAndExitTwo) {
  struct Case {
    std::vector<const char*> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--seed=1"}, "unknown option '--seed'"},
      {{"picture.png"}, "unexpected argument 'picture.png'"},
      {{"--display=tv"}, "--display: 'tv' is not one of auto, window, none"},
      {{"--steps=0"}, "--steps: '0' is not a whole number from 1 to 9223372036854775807"},
      {{"--steps=9223372036854775808"}, "from 1 to 9223372036854775807"},
      {{"--steps=-1"}, "--steps: '-1' is not a whole number"},
      {{"--steps=12abc"}, "--steps: '12abc'"},
      {{"--steps="}, "--steps: needs a value"},
      {{"--steps"}, "--steps: needs a value"},
      {{"--scale=17"}, "--scale: '17' is not a whole number from 1 to 16"},
      {{"--scale=0"}, "--scale: '0'"},
      {{"--screenshot="}, "--screenshot: needs a value"},
      {{"--display=none"}, "--display=none needs --steps=N"},
      {{"--display=none", "--steps=1", "--scale=2"}, "--scale is for the window"},
      {{"--display=none", "--steps=1", "--fullscreen"}, "--fullscreen is for the window"},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.args);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result)) << c.says;
    EXPECT_EQ(std::get<int>(parsed.result), 2) << c.says;
    EXPECT_EQ(parsed.err.rfind("plasma: ", 0), 0u) << parsed.err;
    EXPECT_NE(parsed.err.find(c.says), std::string::npos) << parsed.err;
    EXPECT_NE(parsed.err.find("'plasma --help'"), std::string::npos) << parsed.err;
    EXPECT_EQ(std::count(parsed.err.begin(), parsed.err.end(), '\n'), 1) << parsed.err;
    EXPECT_TRUE(parsed.out.empty());
  }
}

}  // namespace
