#include <gtest/gtest.h>

#include <cstdlib>

#include "screen/vga.h"
#include "support/recording_backend.h"

namespace {

struct Adapter {
  SimulatedClock clock;
  RecordingBackend backend{clock};
  Vga vga;
  explicit Adapter(LoopControl loop = {}) : vga(clock, backend, loop) {}
};

TEST(Vga, GraphicsModeClearsMemoryAndLoadsTheDefaultPalette) {
  Adapter a;
  a.vga.SetVideoMode(kGraphicsMode);
  a.vga.FrameBuffer[123] = 7;
  a.vga.FrameBuffer[65535] = 9;
  a.vga.SetDacEntry(5, 1, 2, 3);
  a.vga.SetVideoMode(kGraphicsMode);
  for (int offset = 0; offset < 65536; ++offset) ASSERT_EQ(a.vga.FrameBuffer[static_cast<uint16_t>(offset)], 0);
  EXPECT_EQ(a.vga.Dac(), kDefaultPalette);
  EXPECT_EQ(a.vga.Mode(), kGraphicsMode);
}

TEST(Vga, DefaultPaletteLandmarks) {
  EXPECT_EQ(kDefaultPalette[1], (DacEntry{0, 0, 42}));
  EXPECT_EQ(kDefaultPalette[6], (DacEntry{42, 21, 0}));
  EXPECT_EQ(kDefaultPalette[15], (DacEntry{63, 63, 63}));
  EXPECT_EQ(kDefaultPalette[16 + 7], (DacEntry{24, 24, 24}));
  EXPECT_EQ(kDefaultPalette[32], (DacEntry{0, 0, 63}));
  EXPECT_EQ(kDefaultPalette[40], (DacEntry{63, 0, 0}));
  EXPECT_EQ(kDefaultPalette[104], (DacEntry{0, 0, 28}));
  EXPECT_EQ(kDefaultPalette[247], (DacEntry{11, 12, 16}));
  EXPECT_EQ(kDefaultPalette[255], (DacEntry{0, 0, 0}));
}

TEST(Vga, SetDacEntryChangesThatEntryAlone) {
  Adapter a;
  a.vga.SetVideoMode(kGraphicsMode);
  a.vga.SetDacEntry(252, 63, 63, 63);
  auto expected = kDefaultPalette;
  expected[252] = {63, 63, 63};
  EXPECT_EQ(a.vga.Dac(), expected);
  a.vga.SetDacEntry(3, 0x41, 0x80, 0xFF);  // the DAC keeps 6 bits
  EXPECT_EQ(a.vga.Dac()[3], (DacEntry{1, 0, 63}));
}

TEST(Vga, FrameBufferOffsetsWrapAt64KiB) {
  Adapter a;
  a.vga.FrameBuffer[static_cast<uint16_t>(65535 + 2)] = 5;
  EXPECT_EQ(a.vga.FrameBuffer[1], 5);
}

TEST(Vga, WaitRetraceReturnsAtTheNextPeriodStart) {
  struct Case {
    Ticks now, expected;
  };
  const Case cases[] = {
      {0, kRefreshPeriod},                       // exactly at a period start: the next one
      {1, kRefreshPeriod},                       // inside the retrace under way
      {kRefreshPeriod - 1, kRefreshPeriod},
      {5 * kRefreshPeriod, 6 * kRefreshPeriod},
  };
  for (const auto& c : cases) {
    Adapter a;
    a.clock.SleepUntil(c.now);
    a.vga.WaitRetrace();
    EXPECT_EQ(a.clock.Now(), c.expected) << c.now;
  }
}

// The pause is slept by the next call, together with a wait of its own: one wake-up.
TEST(Vga, PauseMsSleepsToAnAbsoluteDeadline) {
  Adapter a;
  a.clock.SleepUntil(1000);
  a.vga.PauseMs(50);
  EXPECT_EQ(a.vga.ScheduleTime(), 1000 + 50 * kTicksPerMs);
  a.vga.PauseMs(0);
  EXPECT_EQ(a.clock.Now(), 1000 + 50 * kTicksPerMs);
  EXPECT_EQ(a.vga.ScheduleTime(), 1000 + 50 * kTicksPerMs);
  a.vga.PauseMs(50);
  a.vga.KeyWaiting();
  EXPECT_EQ(a.clock.Now(), 1000 + 100 * kTicksPerMs);
}

TEST(Vga, KeyWaitingStaysTrueForOneUnreadKey) {
  Adapter a;
  a.backend.keyFromPoll = 1;
  EXPECT_TRUE(a.vga.KeyWaiting());
  a.backend.keyFromPoll = 0;  // nothing new arrives
  for (int i = 0; i < 5; ++i) {
    a.clock.SleepUntil(a.clock.Now() + kRefreshPeriod);
    EXPECT_TRUE(a.vga.KeyWaiting());
  }
}

TEST(Vga, StepsEndTheLoopAsIfAKeyWereWaiting) {
  Adapter a({.steps = 3});
  EXPECT_FALSE(a.vga.KeyWaiting());
  EXPECT_FALSE(a.vga.KeyWaiting());
  EXPECT_TRUE(a.vga.KeyWaiting());
}

TEST(Vga, PollsTheDisplayAtMostOnceAMillisecondAndAtEveryRefresh) {
  Adapter a;
  for (int i = 0; i < 10000; ++i) a.vga.KeyWaiting();  // no time passes
  EXPECT_EQ(a.backend.polls, 1u);
  // Unpaced, the clock is read every so many passes: a poll comes within that many.
  const auto pollsWithin = [&](int passes) {
    const uint64_t before = a.backend.polls;
    for (int i = 0; i < passes; ++i) a.vga.KeyWaiting();
    return a.backend.polls - before;
  };
  a.clock.SleepUntil(a.clock.Now() + kTicksPerMs);
  EXPECT_EQ(pollsWithin(4096), 1u);
  a.clock.SleepUntil(kRefreshPeriod);  // a new refresh, less than a millisecond later
  EXPECT_EQ(pollsWithin(4096), 1u);
}

// A clock that the test moves by hand, counting how often it is read.
class ManualClock final : public Clock {
 public:
  Ticks Now() override {
    ++reads;
    return now;
  }
  void SleepUntil(Ticks deadline) override { now = std::max(now, deadline); }
  Ticks now = 0;
  int64_t reads = 0;
};

TEST(Vga, UnpacedPassesReadTheClockAsOftenAsTheirSpeedNeeds) {
  struct Case {
    Ticks perPass;
    int64_t fewestPassesPerRead, mostPassesPerRead;
  };
  const Case cases[] = {
      {0, 2000, 4096},               // passes that take no time: a read every few thousand
      {kTicksPerMs / 1000, 25, 100},  // a microsecond a pass: a read every 25-100 us
      {kTicksPerMs, 1, 1},           // a millisecond a pass: every pass
  };
  for (const auto& c : cases) {
    ManualClock clock;
    RecordingBackend backend(clock);
    Vga vga(clock, backend);
    for (int i = 0; i < 100000; ++i) {
      vga.KeyWaiting();
      clock.now += c.perPass;
    }
    const int64_t passesPerRead = 100000 / clock.reads;
    EXPECT_GE(passesPerRead, c.fewestPassesPerRead) << c.perPass;
    EXPECT_LE(passesPerRead, c.mostPassesPerRead) << c.perPass;
  }
}

TEST(Vga, PresentsOncePerRefreshAndOnlyWhenSomethingChanged) {
  Adapter a;
  a.vga.SetVideoMode(kGraphicsMode);
  a.vga.KeyWaiting();
  ASSERT_EQ(a.backend.shown.size(), 1u);
  EXPECT_EQ(a.backend.shown[0].changedPixels, kWholeScreen);
  a.vga.FrameBuffer[10] = 1;
  a.vga.FrameBuffer[3 * 320 + 7] = 2;
  a.vga.FrameBuffer[63999] = 3;  // the last pixel shown
  a.vga.FrameBuffer[64000] = 4;  // not shown
  a.vga.KeyWaiting();  // same refresh period: not yet
  EXPECT_EQ(a.backend.shown.size(), 1u);
  a.vga.WaitRetrace();
  a.vga.KeyWaiting();
  ASSERT_EQ(a.backend.shown.size(), 2u);
  EXPECT_EQ(a.backend.shown[1].pixels[10], 1);
  EXPECT_EQ(a.backend.shown[1].changedPixels, (Rect{7, 0, 313, 200}));
  EXPECT_FALSE(a.backend.shown[1].paletteChanged);
  a.vga.FrameBuffer[5 * 320 + 100] = 9;
  a.vga.WaitRetrace();
  a.vga.KeyWaiting();
  ASSERT_EQ(a.backend.shown.size(), 3u);
  EXPECT_EQ(a.backend.shown[2].changedPixels, (Rect{100, 5, 1, 1}));
  a.vga.WaitRetrace();
  a.vga.KeyWaiting();  // nothing changed
  EXPECT_EQ(a.backend.shown.size(), 3u);
  a.vga.SetDacEntry(0, 63, 0, 0);
  a.vga.WaitRetrace();
  a.vga.KeyWaiting();
  ASSERT_EQ(a.backend.shown.size(), 4u);
  EXPECT_EQ(a.backend.shown[3].palette[0], (Rgb8{255, 0, 0}));
  EXPECT_TRUE(a.backend.shown[3].paletteChanged);
  EXPECT_TRUE(a.backend.shown[3].changedPixels.Empty());
  EXPECT_EQ(a.backend.shown[3].time, 4 * kRefreshPeriod);
}

TEST(Vga, TextModeHandsTheDisplayBack) {
  Adapter a;
  a.vga.SetVideoMode(kGraphicsMode);
  a.vga.SetVideoMode(kTextMode);
  EXPECT_EQ(a.backend.closes, 1);
}

TEST(Vga, SignOffCarriesTheClosingLine) {
  Adapter a;
  const std::string line(58, 'x');
  try {
    a.vga.SignOff(line);
    FAIL() << "SignOff returned";
  } catch (const SignedOff& end) {
    EXPECT_EQ(end.text, line);
  }
}

TEST(Vga, SixBitIntensitiesExpandToEightBits) {
  EXPECT_EQ(To8Bit(0), 0);
  EXPECT_EQ(To8Bit(1), 4);
  EXPECT_EQ(To8Bit(42), 170);
  EXPECT_EQ(To8Bit(63), 255);
}

// A mix of DAC colours rounds each intensity to the nearest one the DAC shows, the lower of two as near.
TEST(Vga, EveryIntensityHasTheNearestDacLevel) {
  for (int value = 0; value < 256; ++value) {
    int best = 0;
    for (int level = 1; level < 64; ++level) {
      if (std::abs(To8Bit(level) - value) < std::abs(To8Bit(best) - value)) best = level;
    }
    EXPECT_EQ(kNearestDacLevel[value], To8Bit(best)) << value;
  }
  EXPECT_EQ(kNearestDacLevel[2], 0);  // halfway between 0 and 4
  EXPECT_EQ(kNearestDacLevel[64], 65);
}

}  // namespace

namespace {

TEST(VgaPacing, EachPassRunsInTheRefreshPeriodItIsDueIn) {
  for (uint32_t speed : {2500u, 3u, 70u, 100000000u}) {
    Adapter a({.passesPerSecond = speed});
    int64_t wakeUps = 0;
    Ticks before = 0;
    for (uint64_t k = 1; k <= 1000; ++k) {
      ASSERT_FALSE(a.vga.KeyWaiting());
      // Pass k + 1 is due k / speed seconds after pass 1, in whole ticks without drift.
      const auto due = static_cast<Ticks>(k * kTicksPerSecond / speed);
      const Ticks now = a.clock.Now();
      ASSERT_LE(now, due) << speed << " " << k;
      ASSERT_EQ(now / kRefreshPeriod, due / kRefreshPeriod) << speed << " " << k;
      if (now != before) ++wakeUps;
      before = now;
    }
    const int64_t refreshes = a.clock.Now() / kRefreshPeriod;
    EXPECT_LE(wakeUps, refreshes) << speed;  // never more than one wake-up a refresh
  }
}

TEST(VgaPacing, NothingShowingMeansNoPicturesAndFewerWakeUps) {
  Adapter a({.passesPerSecond = 2500});
  a.vga.SetVideoMode(kGraphicsMode);
  a.backend.showing = false;
  int64_t wakeUps = 0;
  Ticks before = 0;
  for (int pass = 0; pass < 25000; ++pass) {  // ten seconds
    a.vga.FrameBuffer[static_cast<uint16_t>(pass)] = 1;
    a.vga.KeyWaiting();
    if (a.clock.Now() != before) ++wakeUps;
    before = a.clock.Now();
  }
  EXPECT_TRUE(a.backend.shown.empty());
  EXPECT_LE(wakeUps, a.clock.Now() / kHiddenPacingQuantum + 1);
  EXPECT_GE(a.clock.Now(), 9 * kTicksPerSecond);  // the pace is kept
  a.backend.showing = true;
  a.vga.KeyWaiting();
  a.clock.SleepUntil(a.clock.Now() + kRefreshPeriod);
  a.vga.KeyWaiting();
  ASSERT_EQ(a.backend.shown.size(), 1u);  // showing again: the newest picture at once
  EXPECT_EQ(a.backend.shown[0].pixels[24999], 1);
}

TEST(VgaPacing, TheLastPassEndsWhenItIsDue) {
  Adapter a({.steps = 10001, .passesPerSecond = 2500});
  while (!a.vga.KeyWaiting()) {
  }
  EXPECT_EQ(a.clock.Now(), 4 * kTicksPerSecond);
}

TEST(VgaPacing, ALatePassRestartsTheScheduleInsteadOfCatchingUp) {
  Adapter a({.passesPerSecond = 10});
  a.vga.KeyWaiting();
  a.clock.SleepUntil(a.clock.Now() + 20 * kRefreshPeriod);  // a pass that took twenty refreshes
  const Ticks late = a.clock.Now();
  a.vga.KeyWaiting();  // the next pass is overdue: it starts at once and the schedule restarts
  EXPECT_EQ(a.clock.Now(), late);
  a.vga.KeyWaiting();  // due a tenth of a second after the late one, not at once to catch up
  const Ticks due = late + kTicksPerSecond / 10;
  EXPECT_EQ(a.clock.Now(), due - due % kRefreshPeriod);
}

TEST(VgaPacing, SleepsToEachRefreshOnTheWayAndStopsForAKey) {
  Adapter a({.passesPerSecond = 10});
  a.vga.KeyWaiting();
  EXPECT_EQ(a.clock.Now(), 7 * kRefreshPeriod);  // the start of the refresh in which pass 2 is due
  EXPECT_EQ(a.backend.polls, 8u);  // at the call and at the seven refreshes on the way
  Adapter b({.passesPerSecond = 10});
  b.backend.keyFromPoll = 3;
  EXPECT_TRUE(b.vga.KeyWaiting());
  EXPECT_EQ(b.clock.Now(), 2 * kRefreshPeriod);
}

TEST(VgaPacing, StepsEndWithoutWaitingForTheNextPass) {
  Adapter a({.steps = 2, .passesPerSecond = 1});
  EXPECT_FALSE(a.vga.KeyWaiting());
  EXPECT_TRUE(a.vga.KeyWaiting());
  EXPECT_EQ(a.clock.Now(), kTicksPerSecond);
}

}  // namespace
