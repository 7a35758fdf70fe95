// The effect's schedule on a clock of real time: what a run records and how often it wakes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <unistd.h>

#include "plasma/plasma.h"
#include "screen/recording/gif_recorder.h"
#include "support/recording_backend.h"
#include "trails/trails.h"

namespace {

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
  RecordingBackend display(clock);
  GifRecorder recorder(*file);
  RecordingTee tee(display, recorder);
  Vga vga(clock, tee, run.loop);
  Recorded recorded;
  vga.OnLate([&](Ticks due, Ticks) { recorded.late.push_back(due); });
  try {
    run.effect(vga);
  } catch (const SignedOff&) {
  }
  EXPECT_TRUE(recorder.Finish(vga.ScheduleTime()));
  std::ifstream in(path, std::ios::binary);
  recorded.gif.assign(std::istreambuf_iterator<char>(in), {});
  std::remove(path.c_str());
  return recorded;
}

// Sleeps that overshoot by up to 6 ms, and work between the calls, change nothing: the
// pictures are stamped with the refreshes they were due at, and the file is the headless one.
TEST(Schedule, ARunThatIsNeverLateRecordsWhatTheHeadlessRunRecords) {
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
TEST(Schedule, AStallIsReportedAsLate) {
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
TEST(Schedule, PlasmaWakesOnceAFrameAndTwiceASecondHidden) {
  StartNumericEnvironment();
  for (const bool showing : {true, false}) {
    MachineClock clock(kTicksPerMs);
    RecordingBackend display(clock);
    display.showing = showing;
    Vga vga(clock, display, {.steps = 175});
    try {
      RunPlasma(vga);
    } catch (const SignedOff&) {
    }
    const Ticks frameTime = 4 * kRefreshPeriod;
    EXPECT_EQ(vga.ScheduleTime(), 175 * frameTime) << showing;
    EXPECT_GE(clock.Now(), 175 * frameTime) << showing;
    if (showing) {
      EXPECT_LE(clock.sleeps, 175);
      EXPECT_EQ(display.shown.size(), 176u);  // the dark field, then a palette a frame
    } else {
      EXPECT_LE(clock.sleeps, 2 * (175 * frameTime / kTicksPerSecond + 1));
      EXPECT_TRUE(display.shown.empty());
    }
  }
}

// A stop request ends a rest at once, however far ahead the schedule is.
TEST(Schedule, AStopRequestCutsARestShort) {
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
  RecordingBackend display(clock);
  display.showing = false;
  Vga vga(clock, display, {.passesPerSecond = 1}, &stop);
  EXPECT_TRUE(vga.KeyWaiting() || vga.KeyWaiting());
  EXPECT_LE(clock.Now(), 2 * kTicksPerMs);
}

}  // namespace
