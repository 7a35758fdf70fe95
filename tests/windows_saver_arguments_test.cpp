/*
 * Runs ParseSaverArguments over two tables: argument lists that must give a certain mode and
 * number, and lists that must give no value at all.
 */
#include <gtest/gtest.h>

#include "displays/windows/saver_arguments.h"

namespace {

using Arguments = std::vector<std::string>;

TEST(SaverArguments, EverySpellingWindowsUses) {
  // No arguments at all means settings with number 0, as a bare /c does. The last row is 2^64 - 1,
  // the largest number 64 bits hold.
  const struct {
    Arguments arguments;
    SaverCommand expected;
  } cases[] = {
      {{}, {SaverMode::Settings, 0}},
      {{"/c"}, {SaverMode::Settings, 0}},
      {{"-C"}, {SaverMode::Settings, 0}},
      {{"/c:1234"}, {SaverMode::Settings, 1234}},
      {{"/C", "99"}, {SaverMode::Settings, 99}},
      {{"/s"}, {SaverMode::FullScreen, 0}},
      {{"/S"}, {SaverMode::FullScreen, 0}},
      {{"-s"}, {SaverMode::FullScreen, 0}},
      {{"/p", "65552"}, {SaverMode::Preview, 65552}},
      {{"/P:65552"}, {SaverMode::Preview, 65552}},
      {{"-p", "18446744073709551615"}, {SaverMode::Preview, 18446744073709551615u}},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseSaverArguments(c.arguments);
    // An assertion, since reading an empty optional in the next line would be undefined.
    ASSERT_TRUE(parsed.has_value()) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(*parsed, c.expected) << ::testing::PrintToString(c.arguments);
  }
}

TEST(SaverArguments, RefusesWhatWindowsNeverSends) {
  // A preview needs a number other than 0, and the twenty nines exceed 64 bits.
  const Arguments refused[] = {
      {"/p"}, {"/p", "0"}, {"/p", "12ab"}, {"/p:"}, {"/p", "-5"}, {"/p", "12", "extra"},
      {"/s", "12"}, {"/s:12"}, {"/x"}, {"s"}, {"/"}, {"--s"}, {"/sx"}, {"/c:abc"},
      {"/p", "99999999999999999999"},
  };
  for (const Arguments& arguments : refused) {
    EXPECT_FALSE(ParseSaverArguments(arguments).has_value()) << ::testing::PrintToString(arguments);
  }
}

}  // namespace
