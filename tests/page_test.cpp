/*
 * Tests the page's logic without a browser, giving it strings, a test adapter and made-up clock
 * readings. An address query becomes either a run, with its program and options, or a one-line
 * message, looked up in a program table that all address tests share. The picture text is decoded
 * back into bytes and compared with what was put into the frame buffer and the DAC. The last tests
 * check when the page gets a turn, and that a run without pacing reads its clock often enough for
 * this and for stopping.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displays/page/headless_page_clock.h"
#include "main/page_request.h"
#include "displays/page/picture_text.h"
#include "main/programs.h"
#include "support/adapter.h"
#include "trails/trails_program.h"

namespace {

// The page's programs, as the page is built with them.
const ProgramTable kPrograms = BothPrograms();

// The run points at its program's entry in kPrograms and does not hold a copy, as the pointer
// comparisons below show. The table therefore has to outlive the runs.
std::variant<PageRun, std::string> ReadAddress(std::string_view query) {
  return ReadPageAddress(query, kPrograms.Infos());
}

TEST(PageAddress, ChoicesBecomeTheProgramsOptions) {
  // std::get throws if the address was refused and the variant holds a message, so a refusal fails
  // the test here.
  const auto trails = std::get<PageRun>(ReadAddress("?effect=trails&seed=42&speed=max&steps=10&display=none"));
  EXPECT_EQ(trails.program, &kPrograms.Find("trails")->info);
  EXPECT_EQ(ReadTrailsOptions(trails.options).seed, 42u);
  // A speed of max is held as 0 passes per second, so 0 means no pacing and not standing still.
  EXPECT_EQ(trails.program->PassesPerSecond(trails.options), 0u);
  EXPECT_EQ(trails.options.steps, 10u);
  EXPECT_EQ(trails.options.display.kind, DisplayKind::Headless);

  // The leading question mark may be missing, and the empty parameters left by the trailing
  // ampersands are skipped.
  const auto plasma = std::get<PageRun>(ReadAddress("effect=plasma&filter=nearest&&"));
  EXPECT_EQ(plasma.program, &kPrograms.Find("plasma")->info);
  EXPECT_EQ(plasma.program->PassesPerSecond(plasma.options), 0u);
  EXPECT_EQ(plasma.options.display.filter, Filter::Nearest);
  EXPECT_EQ(plasma.options.display.kind, DisplayKind::Auto);
  // 0 stands for steps that were not given. This is why a typed steps=0 is refused in the table of
  // bad addresses.
  EXPECT_EQ(plasma.options.steps, 0u);

  // Escapes are decoded as a browser writes them.
  EXPECT_EQ(ReadTrailsOptions(std::get<PageRun>(ReadAddress("?%65ffect=trails&speed=%32501")).options).passesPerSecond,
            2501u);
  // The default is 2500, so the 2501 above can only have come from decoding %32 as the digit 2.
  EXPECT_EQ(ReadTrailsOptions(std::get<PageRun>(ReadAddress("?effect=trails")).options).passesPerSecond, 2500u);
}

TEST(PageAddress, BadAddressesSayWhatIsWrongInOneLine) {
  // The start of a line tells who found the fault: "page:" for the address itself, the program's
  // name for an option that the program's own checks refuse.
  const struct {
    const char* query;
    const char* line;
  } cases[] = {
      {"", "page: effect: missing (effect=plasma or effect=trails)"},
      {"?seed=4", "page: effect: missing (effect=plasma or effect=trails)"},
      {"?effect=fire", "page: effect: 'fire' is not one of plasma, trails"},
      {"?effect=plasma&effect=trails", "page: effect given more than once"},
      {"?effect=plasma&scale=2", "page: unknown parameter 'scale' (the page takes effect, seed, speed, steps, display, filter)"},
      {"?effect=plasma&steps", "page: steps needs a value (steps=...)"},
      {"?effect=plasma&steps=", "page: steps needs a value (steps=...)"},
      {"?effect=plasma&steps=%4", "page: 'steps=%4' has a broken %-escape"},
      {"?effect=plasma&display=window", "page: display: 'window' is not one of auto, none"},
      // The command line's own checks, worded for the address.
      {"?effect=plasma&seed=1", "plasma: unknown option 'seed' (it is an option of trails)"},
      {"?effect=trails&seed=abc", "trails: seed: 'abc' is not a whole number from 0 to 4294967295"},
      {"?effect=trails&speed=0", "trails: speed: '0' is neither max nor a whole number from 1 to 100000000"},
      {"?effect=plasma&steps=0", "plasma: steps: '0' is not a whole number from 1 to 9223372036854775807"},
      {"?effect=plasma&display=none", "plasma: display=none needs steps=N, or it would never end"},
      {"?effect=plasma&filter=blur", "plasma: filter: 'blur' is not one of sharp, nearest, linear"},
      {"?effect=plasma&steps=1&display=none&filter=sharp", "plasma: filter is for the window, not display=none"},
  };
  for (const auto& [query, line] : cases) {
    const auto result = ReadAddress(query);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << query;
    EXPECT_EQ(std::get<std::string>(result), line) << query;
  }
}

// The inverse of Base64, for reading the picture text back.
std::vector<uint8_t> FromBase64(const std::string& text) {
  // A character's position in this string is its six-bit value. Input must hold these characters
  // and padding only, since any other would set every bit.
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    // Six bits enter at the bottom and a byte leaves as soon as eight are waiting; bits already
    // used are cut off by the cast. For "Zg==": Z is 25 and g is 32, so bits = 25 * 64 + 32 = 1632
    // and count = 12; 1632 >> 4 = 102, the letter f. The four bits left over are dropped.
    bits = bits << 6 | static_cast<uint32_t>(digits.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return bytes;
}

TEST(PictureText, Base64OfTheStandardVectors) {
  // The last case gives its length because a plain string would end at the zero byte. Its bytes ff
  // fe 00 split into 63, 63, 56 and 0, which are "//4A", and they also cover values above 127.
  const struct {
    std::string bytes, text;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Base64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), text) << text;
  }
}

TEST(PictureText, ThePixelsShownThenTheDacAtSixBits) {
  TestAdapter adapter;
  Vga& vga = adapter.vga;
  vga.SetVideoMode(kGraphicsMode);
  vga.FrameBuffer[0] = 7;
  vga.FrameBuffer[63999] = 249;
  vga.FrameBuffer[64000] = 99;  // beyond the picture: not shown
  vga.SetDacEntry(0, 1, 2, 3);
  vga.SetDacEntry(255, 63, 0, 62);
  const std::vector<uint8_t> bytes = FromBase64(PictureText(vga));
  // 768 is 256 DAC entries of three bytes, so entry n starts at 64000 + 3n: entry 1 lies at 64003
  // to 64005. Had the pixel after the picture been included, byte 64000 would be 99 and not 1.
  ASSERT_EQ(bytes.size(), 64000u + 768u);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(bytes[63999], 249);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 64000, bytes.begin() + 64003), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 3, bytes.end()), (std::vector<uint8_t>{63, 0, 62}));
  // Entry 1 keeps its default.
  EXPECT_EQ(bytes[64003], kDefaultPalette[1].red);
  EXPECT_EQ(bytes[64005], kDefaultPalette[1].blue);
}

// The page's clock at each reading, and the turns due: the reading (1-based) and the kind
// ('n' the next task, 't' a timer); the turn is taken at once, at the time of the reading.
TEST(HeadlessPageTurns, DueAfterTheTimeOrTheReadingsOfAStillClock) {
  const auto readings = [](int count, double startMs, double stepMs) {
    std::vector<double> times;
    // Counting from 1 puts the first reading one step after the start, so with a step of 1 ms
    // reading 25 is at 25 ms.
    for (int i = 1; i <= count; ++i) times.push_back(startMs + i * stepMs);
    return times;
  };
  std::vector<double> coarse = readings(2000, 0, 0);
  // The time stands still for 100 readings and then moves by 0.1 ms, ending at 1.9 ms. No
  // standstill lasts 256 readings, so a coarse clock must not be taken for a still one.
  for (size_t i = 0; i < coarse.size(); ++i) coarse[i] = static_cast<double>(i / 100) * 0.1;
  std::vector<double> jump = readings(8, 0, 0);
  // Reading 5 is the first at 25 ms. Reading 7, at 49.9, is only 24.9 ms after that turn, so the
  // next one is due at reading 8, at 50.
  jump[3] = 24.9, jump[4] = 25, jump[5] = 25, jump[6] = 49.9, jump[7] = 50;
  std::vector<double> stillThenMoving = readings(300, 0, 0);
  // Readings 1 to 256 stay at 0, which makes a timer's turn due at 256. Reading 257 is at 1 ms, so
  // 25 ms after that turn is reading 281.
  for (size_t i = 256; i < stillThenMoving.size(); ++i) stillThenMoving[i] = static_cast<double>(i - 255);
  using Taken = std::vector<std::pair<int, char>>;
  const struct {
    const char* name;
    std::vector<double> times;
    Taken due;
  } cases[] = {
      {"a clock that moves: every 25 ms", readings(60, 0, 1), {{25, 'n'}, {50, 'n'}}},
      {"a clock that stands still (virtual time): every 256 readings", readings(600, 0, 0), {{256, 't'}, {512, 't'}}},
      {"a clock that moves a little: no turn before 25 ms", readings(2000, 0, 0.01), {}},
      {"a clock that moves in coarse steps: no turn before 25 ms", coarse, {}},
      {"slow readings: each is due", readings(3, 0, 30), {{1, 'n'}, {2, 'n'}, {3, 'n'}}},
      {"the time counts from the last turn", jump, {{5, 'n'}, {8, 'n'}}},
      {"the time counts from a timer's turn", stillThenMoving, {{256, 't'}, {281, 'n'}}},
  };
  for (const auto& [name, times, due] : cases) {
    TurnSchedule turns(0);
    Taken taken;
    for (size_t i = 0; i < times.size(); ++i) {
      const TurnSchedule::Turn turn = turns.Due(times[i]);
      if (turn == TurnSchedule::Turn::kNone) continue;
      taken.emplace_back(static_cast<int>(i + 1), turn == TurnSchedule::Turn::kTimer ? 't' : 'n');
      // The schedule has to be told of each turn taken, because the next one is counted from here.
      // Readings without a turn must not restart the count.
      turns.Taken(times[i]);
    }
    EXPECT_EQ(taken, due) << name;
  }
}

// A run that never waits reads its clock every few thousand passes, and a stop request the
// clock raises on a reading ends the pass of that reading: the page gets its turns, and a key
// ends the run at once.
TEST(HeadlessPageTurns, AnUnpacedLoopReadsTheClockOftenAndStopsAtTheReading) {
  // Being both the clock and the stop request, it raises the stop within a reading, so the loop
  // cannot learn of it earlier.
  class CountingClock final : public Clock, public StopRequest {
   public:
    explicit CountingClock(int stopAtReading) : stopAtReading_(stopAtReading) {}
    Ticks Now() override {
      if (++readings == stopAtReading_) stopped_ = true;
      return simulated_.Now();
    }
    void SleepUntil(Ticks deadline) override { simulated_.SleepUntil(deadline); }
    bool Requested() const override { return stopped_; }
    int readings = 0;

   private:
    SimulatedClock simulated_;
    int stopAtReading_;
    bool stopped_ = false;
  };
  for (const int stopAt : {3, 1000}) {
    CountingClock clock(stopAt);
    TestAdapter adapter(clock, {}, &clock);
    uint64_t longestWithoutReading = 0, sinceReading = 0, stoppedAtPass = 0;
    // Taken after the adapter is built, so readings made during its construction are not credited
    // to the first pass.
    int readingsBefore = clock.readings;
    // The limit ends a loop that would never stop, and stoppedAtPass then stays 0 and fails the
    // last check. It leaves ample room: 1000 readings with at most 4096 passes between them take
    // about 4.1 million passes.
    for (uint64_t pass = 1; pass <= 20'000'000 && stoppedAtPass == 0; ++pass) {
      const bool ended = adapter.loop.EndPass(adapter.vga);
      sinceReading = clock.readings == readingsBefore ? sinceReading + 1 : 0;
      readingsBefore = clock.readings;
      longestWithoutReading = std::max(longestWithoutReading, sinceReading);
      if (ended) stoppedAtPass = pass;
    }
    EXPECT_LE(longestWithoutReading, 4096u) << stopAt;
    // One more reading after the stop would make the count exceed stopAt, so equality shows that
    // the loop ended without reading the clock again.
    EXPECT_EQ(clock.readings, stopAt) << "the run ended at the reading that stopped it";
    EXPECT_NE(stoppedAtPass, 0u) << stopAt;
  }
}

}  // namespace
