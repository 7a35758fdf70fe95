/*
 * Describes trails to the shell: its help text, how its options are read and checked, its pace,
 * and the function that runs it. No parsed state is kept between these hooks; whichever needs a
 * value parses the options again through ReadTrailsOptions.
 */
#include "trails/trails_program.h"

#include <utility>

#include "shell/options.h"

namespace {

// Also written out in ParseSpeed's message and in the help text, which must change with it. It
// fits uint32_t, so ParseSpeed's cast loses nothing.
constexpr uint64_t kMaxSpeed = 100'000'000;

constexpr std::pair<const char*, PathArithmetic> kArithmeticNames[] = {{"fast", PathArithmetic::Double},
                                                                       {"extended", PathArithmetic::Extended}};

// Returns 0 for max. A typed 0 is refused because the range starts at 1, so it cannot pass for
// max.
uint32_t ParseSpeed(const std::string& text) {
  if (text == "max") return 0;
  try {
    return static_cast<uint32_t>(ParseWhole("--speed", text, 1, kMaxSpeed));
  } catch (const UsageError&) {
    // Replaces the caught error so that the message offers max as well as the range.
    throw BadValue("--speed", text, "is neither max nor a whole number from 1 to 100000000");
  }
}

// Headless time is the pace's: a headless recording at max would have no time to play at.
void CheckPace(const Options& options) {
  if (options.display.kind == DisplayKind::Headless && !options.record.empty() &&
      ReadTrailsOptions(options).passesPerSecond == 0) {
    throw UsageError{"--record needs a pace: --speed=max with --display=none has none (give --speed=N)"};
  }
}

// Runs trails with the options' seed and arithmetic.
void Run(Vga& vga, const Options& options) {
  const TrailsOptions trails = ReadTrailsOptions(options);
  RunTrails(vga, trails.seed, trails.arithmetic);
}

}  // namespace

Program TrailsProgram() {
  // The read hook drops its result: it parses only so that a bad value throws.
  ProgramInfo info{
      .name = "trails",
      .summary = "Glowing brush trails on paths of sines and cosines.",
      .options =
          {
              {"--seed",
               "  --seed=N           start the random generator at N (0 to 4294967295) instead\n"
               "                     of the time of day: the same seed gives the same pictures\n"},
              {"--speed",
               "  --speed=N|max      iterations per second (1 to 100000000, default 2500);\n"
               "                     max runs as fast as the machine allows; above about\n"
               "                     30000 the picture flashes (photosensitivity)\n"},
              {"--exact-path",
               "  --exact-path=fast|extended  how the brush's path is computed (default fast:\n"
               "                     in double, falling back to extended precision where a\n"
               "                     rounding could differ; extended: x87 extended precision\n"
               "                     throughout); both give the same pictures\n"},
          },
      .read = [](const Options& options) { ReadTrailsOptions(options); },
      .check = CheckPace,
      .pace = [](const Options& options) { return ReadTrailsOptions(options).passesPerSecond; },
  };
  return {std::move(info), Run};
}

TrailsOptions ReadTrailsOptions(const Options& options) {
  // An option that is not given keeps its default from TrailsOptions. A seed of 0 is a real seed,
  // distinct from an unset one.
  TrailsOptions trails;
  if (const std::string* seed = options.OwnValue("--seed")) {
    trails.seed = static_cast<uint32_t>(ParseWhole("--seed", *seed, 0, UINT32_MAX));
  }
  if (const std::string* speed = options.OwnValue("--speed")) trails.passesPerSecond = ParseSpeed(*speed);
  if (const std::string* arithmetic = options.OwnValue("--exact-path")) {
    trails.arithmetic = ParseChoice("--exact-path", *arithmetic, kArithmeticNames);
  }
  return trails;
}
