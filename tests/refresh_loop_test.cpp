// The refresh loop: when the adapter's picture is presented, how keys are polled and how the
// effect's passes are paced, on a simulated clock and on clocks like the machine's.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <unistd.h>

#include "plasma/plasma.h"
#include "support/adapter.h"
#include "trails/trails.h"

namespace {

TEST(RefreshLoop, WaitRetraceReturnsAtTheNextPeriodStart) {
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
    TestAdapter a;
    a.clock.SleepUntil(c.now);
    a.vga.WaitRetrace();
    EXPECT_EQ(a.clock.Now(), c.expected) << c.now;
  }
}

// The pause is slept by the next call, together with a wait of its own: one wake-up.
TEST(RefreshLoop, PauseMsSleepsToAnAbsoluteDeadline) {
  TestAdapter a;
  a.clock.SleepUntil(1000);
  a.vga.PauseMs(50);
  EXPECT_EQ(a.loop.ScheduleTime(), 1000 + 50 * kTicksPerMs);
  a.vga.PauseMs(0);
  EXPECT_EQ(a.clock.Now(), 1000 + 50 * kTicksPerMs);
  EXPECT_EQ(a.loop.ScheduleTime(), 1000 + 50 * kTicksPerMs);
  a.vga.PauseMs(50);
  a.vga.KeyWaiting();
  EXPECT_EQ(a.clock.Now(), 1000 + 100 * kTicksPerMs);
}

TEST(RefreshLoop, KeyWaitingStaysTrueForOneUnreadKey) {
  TestAdapter a;
  a.backend.keyFromPoll = 1;
  EXPECT_TRUE(a.vga.KeyWaiting());
  a.backend.keyFromPoll = 0;  // nothing new arrives
  for (int i = 0; i < 5; ++i) {
    a.clock.SleepUntil(a.clock.Now() + kRefreshPeriod);
    EXPECT_TRUE(a.vga.KeyWaiting());
  }
}

TEST(RefreshLoop, StepsEndTheLoopAsIfAKeyWereWaiting) {
  TestAdapter a({.steps = 3});
  EXPECT_FALSE(a.vga.KeyWaiting());
  EXPECT_FALSE(a.vga.KeyWaiting());
  EXPECT_TRUE(a.vga.KeyWaiting());
}

TEST(RefreshLoop, PollsTheDisplayAtMostOnceAMillisecondAndAtEveryRefresh) {
  TestAdapter a;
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

TEST(RefreshLoop, UnpacedPassesReadTheClockAsOftenAsTheirSpeedNeeds) {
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
    TestAdapter a(clock, {});
    for (int i = 0; i < 100000; ++i) {
      a.vga.KeyWaiting();
      clock.now += c.perPass;
    }
    const int64_t passesPerRead = 100000 / clock.reads;
    EXPECT_GE(passesPerRead, c.fewestPassesPerRead) << c.perPass;
    EXPECT_LE(passesPerRead, c.mostPassesPerRead) << c.perPass;
  }
}

TEST(RefreshLoop, PresentsOncePerRefreshAndOnlyWhenSomethingChanged) {
  TestAdapter a;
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

TEST(RefreshLoopPacing, EachPassRunsInTheRefreshPeriodItIsDueIn) {
  for (uint32_t speed : {2500u, 3u, 70u, 100000000u}) {
    TestAdapter a({.passesPerSecond = speed});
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

TEST(RefreshLoopPacing, NothingShowingMeansNoPicturesAndFewerWakeUps) {
  TestAdapter a({.passesPerSecond = 2500});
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

TEST(RefreshLoopPacing, TheLastPassEndsWhenItIsDue) {
  TestAdapter a({.steps = 10001, .passesPerSecond = 2500});
  while (!a.vga.KeyWaiting()) {
  }
  EXPECT_EQ(a.clock.Now(), 4 * kTicksPerSecond);
}

TEST(RefreshLoopPacing, ALatePassRestartsTheScheduleInsteadOfCatchingUp) {
  TestAdapter a({.passesPerSecond = 10});
  a.vga.KeyWaiting();
  a.clock.SleepUntil(a.clock.Now() + 20 * kRefreshPeriod);  // a pass that took twenty refreshes
  const Ticks late = a.clock.Now();
  a.vga.KeyWaiting();  // the next pass is overdue: it starts at once and the schedule restarts
  EXPECT_EQ(a.clock.Now(), late);
  a.vga.KeyWaiting();  // due a tenth of a second after the late one, not at once to catch up
  const Ticks due = late + kTicksPerSecond / 10;
  EXPECT_EQ(a.clock.Now(), due - due % kRefreshPeriod);
}

TEST(RefreshLoopPacing, SleepsToEachRefreshOnTheWayAndStopsForAKey) {
  TestAdapter a({.passesPerSecond = 10});
  a.vga.KeyWaiting();
  EXPECT_EQ(a.clock.Now(), 7 * kRefreshPeriod);  // the start of the refresh in which pass 2 is due
  EXPECT_EQ(a.backend.polls, 8u);  // at the call and at the seven refreshes on the way
  TestAdapter b({.passesPerSecond = 10});
  b.backend.keyFromPoll = 3;
  EXPECT_TRUE(b.vga.KeyWaiting());
  EXPECT_EQ(b.clock.Now(), 2 * kRefreshPeriod);
}

TEST(RefreshLoopPacing, StepsEndWithoutWaitingForTheNextPass) {
  TestAdapter a({.steps = 2, .passesPerSecond = 1});
  EXPECT_FALSE(a.vga.KeyWaiting());
  EXPECT_TRUE(a.vga.KeyWaiting());
  EXPECT_EQ(a.clock.Now(), kTicksPerSecond);
}

// A clock like the machine's: every read finds a little time gone by (the effect's work),
// every sleep overshoots its deadline by up to `overshoot`, and the count restarts when the
// loop starts. `stallAtSleep` makes that one sleep `stall` late. It counts real sleeps.
class MachineClock final : public Clock {
 public:
  explicit MachineClock(Ticks overshoot, int stallAtSleep = -1, Ticks stall = 0)
      : overshoot_(overshoot), stallAtSleep_(stallAtSleep), stall_(stall) {}
  Ticks Now() override { return now_ += 3 * kTicksPerMs / 100; }  // 30 us a read
  void SleepUntil(Ticks deadline) override {
    if (deadline <= now_) return;
    ++sleeps;
    now_ = deadline + static_cast<Ticks>(random_() % static_cast<uint64_t>(overshoot_ + 1));
    if (sleeps == stallAtSleep_) now_ += stall_;
  }
  Ticks StartLoop() override { return now_ = 0; }
  int sleeps = 0;

 private:
  Ticks now_ = 123'456'789;  // whatever the start-up took
  Ticks overshoot_;
  int stallAtSleep_;
  Ticks stall_;
  std::mt19937_64 random_{5};
};

struct EffectRun {
  std::string name;
  LoopControl loop;
  std::function<void(Vga&)> effect;
};

const EffectRun kRuns[] = {
    {"plasma", {.steps = 40}, [](Vga& vga) { RunPlasma(vga); }},
    {"trails", {.steps = 12000, .passesPerSecond = 2500}, [](Vga& vga) { RunTrails(vga, 1); }},
};

struct Recorded {
  std::string gif;
  std::vector<Ticks> late;  // when the schedule fell behind
};

// Runs the effect on clock with its pictures recorded, and returns the file's bytes.
Recorded RecordOn(Clock& clock, const EffectRun& run) {
  const std::string path = testing::TempDir() + "schedule_test_" + std::to_string(getpid()) + "_" + run.name + ".gif";
  std::string error;
  auto file = OutputFile::Open(path, &error);
  GifRecorder recorder(*file);
  TestAdapter adapter(clock, run.loop, nullptr, &recorder);
  Recorded recorded;
  adapter.loop.OnLate([&](Ticks due, Ticks) { recorded.late.push_back(due); });
  adapter.Run(run.effect);
  EXPECT_TRUE(recorder.Finish(adapter.loop.ScheduleTime()));
  std::ifstream in(path, std::ios::binary);
  recorded.gif.assign(std::istreambuf_iterator<char>(in), {});
  std::remove(path.c_str());
  return recorded;
}

// Sleeps that overshoot by up to 6 ms, and work between the calls, change nothing: the
// pictures are stamped with the refreshes they were due at, and the file is the headless one.
TEST(RefreshLoopSchedule, ARunThatIsNeverLateRecordsWhatTheHeadlessRunRecords) {
  StartNumericEnvironment();
  for (const EffectRun& run : kRuns) {
    SimulatedClock simulated;
    const Recorded headless = RecordOn(simulated, run);
    MachineClock machine(6 * kTicksPerMs);
    const Recorded live = RecordOn(machine, run);
    EXPECT_TRUE(live.late.empty()) << run.name;
    ASSERT_GT(headless.gif.size(), 1000u) << run.name;
    EXPECT_TRUE(live.gif == headless.gif) << run.name;
  }
}

// A sleep that ends three refreshes late is reported, and the schedule goes on from the clock.
TEST(RefreshLoopSchedule, AStallIsReportedAsLate) {
  StartNumericEnvironment();
  for (const EffectRun& run : kRuns) {
    MachineClock machine(kTicksPerMs, 10, 3 * kRefreshPeriod);
    const Recorded live = RecordOn(machine, run);
    EXPECT_FALSE(live.late.empty()) << run.name;
    MachineClock steady(kTicksPerMs);
    EXPECT_TRUE(RecordOn(steady, run).late.empty()) << run.name;
  }
}

// Showing, each plasma frame is one sleep (the pause and the retrace together); hidden, the
// program sleeps at most twice a second, and the frames keep their pace either way.
TEST(RefreshLoopSchedule, PlasmaWakesOnceAFrameAndTwiceASecondHidden) {
  StartNumericEnvironment();
  for (const bool showing : {true, false}) {
    MachineClock clock(kTicksPerMs);
    TestAdapter adapter(clock, {.steps = 175});
    adapter.backend.showing = showing;
    adapter.Run(RunPlasma);
    const Ticks frameTime = 4 * kRefreshPeriod;
    EXPECT_EQ(adapter.loop.ScheduleTime(), 175 * frameTime) << showing;
    EXPECT_GE(clock.Now(), 175 * frameTime) << showing;
    if (showing) {
      EXPECT_LE(clock.sleeps, 175);
      EXPECT_EQ(adapter.backend.shown.size(), 176u);  // the dark field, then a palette a frame
    } else {
      EXPECT_LE(clock.sleeps, 2 * (175 * frameTime / kTicksPerSecond + 1));
      EXPECT_TRUE(adapter.backend.shown.empty());
    }
  }
}

// A stop request ends a rest at once, however far ahead the schedule is.
TEST(RefreshLoopSchedule, AStopRequestCutsARestShort) {
  struct Stop final : StopRequest {
    bool Requested() const override { return requested; }
    bool requested = false;
  } stop;
  // A clock whose sleep is cut short by a "signal" that asks to stop.
  class InterruptedClock final : public Clock {
   public:
    explicit InterruptedClock(Stop& stop) : stop_(stop) {}
    Ticks Now() override { return now_; }
    void SleepUntil(Ticks deadline) override {
      now_ += std::min(deadline - now_, kTicksPerMs);
      stop_.requested = true;
    }

   private:
    Stop& stop_;
    Ticks now_ = 0;
  } clock(stop);
  TestAdapter a(clock, {.passesPerSecond = 1}, &stop);
  a.backend.showing = false;
  EXPECT_TRUE(a.vga.KeyWaiting() || a.vga.KeyWaiting());
  EXPECT_LE(clock.Now(), 2 * kTicksPerMs);
}

}  // namespace

// A frame-paced effect that was hidden for a while (its passes then come quickly, without
// sleeping) has its keys read at every frame again as soon as it is shown.
TEST(RefreshLoopSchedule, KeysAreReadEveryFrameOnceShownAgain) {
  // A fast machine: a clock read costs a microsecond, a sleep ends on time.
  class FastClock final : public Clock {
   public:
    Ticks Now() override { return now_ += kTicksPerMs / 1000; }
    void SleepUntil(Ticks deadline) override { now_ = std::max(now_, deadline); }
    Ticks StartLoop() override { return now_ = 0; }

   private:
    Ticks now_ = 0;
  } clock;
  TestAdapter adapter(clock, {});
  adapter.backend.showing = false;
  uint64_t pollsWhenShown = 0;
  adapter.Run([&](Vga& vga) {
    vga.SetVideoMode(kGraphicsMode);
    for (int frame = 1; frame <= 200; ++frame) {  // plasma's frame: a pause, a retrace, the key check
      vga.PauseMs(50);
      vga.WaitRetrace();
      vga.KeyWaiting();
      if (frame == 180) {
        adapter.backend.showing = true;
        pollsWhenShown = adapter.backend.polls;
      }
    }
  });
  EXPECT_GE(adapter.backend.polls - pollsWhenShown, 19u);
}
