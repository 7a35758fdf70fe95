// When auto steps down from the images to the cells: the images' share of the effect's
// pictures over a window, with the frames that draw the whole picture left out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "displays/terminal/terminal_pixels.h"

namespace {

using Clock = ImagesKeepingUp::Clock;

// A run of an effect presenting a picture every `period` seconds to a writer that takes the
// newest one whenever it is idle and is busy for a frame's bytes at the link's rate. The first
// frame, and those after the redraws, draw the whole picture.
struct LinkRun {
  double rate;          // bytes a second the link (or the terminal) takes
  double wholeBytes;    // a frame drawing the whole picture
  double steadyBytes;   // a frame after it
  double period;         // seconds between the effect's pictures
  std::vector<double> redrawsAt = {};  // seconds: a resize or fg
  double seconds = 12;
  double slowFrom = 0, slowTo = 0;     // seconds: the machine under load, a tenth of the rate
};

// The first time the images were judged not keeping up, in seconds; -1: never.
double StepDownAt(const LinkRun& run) {
  ImagesKeepingUp keepingUp;
  const Clock::time_point start{};
  auto at = [&](double seconds) { return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)); };
  double busyUntil = 0;
  size_t nextRedraw = 0;
  bool whole = true;
  for (double t = 0; t < run.seconds; t += run.period) {
    if (nextRedraw < run.redrawsAt.size() && t >= run.redrawsAt[nextRedraw]) {
      keepingUp.Redrawing();
      whole = true;
      ++nextRedraw;
    }
    keepingUp.Presented(at(t));
    if (t >= busyUntil) {
      keepingUp.Taken(at(t));
      const double rate = t >= run.slowFrom && t < run.slowTo ? run.rate / 10 : run.rate;
      busyUntil = t + (whole ? run.wholeBytes : run.steadyBytes) / rate;
      whole = false;
    }
    if (!keepingUp.KeepingUp()) return t;
  }
  return -1;
}

TEST(PixelStepDown, OnlyWhereTheSteadyFramesFallBehind) {
  struct Case {
    std::string name;
    LinkRun run;
    bool stepsDown;
  };
  // Plasma presents a picture every 50 ms and a retrace (57 ms); trails one a retrace.
  const double plasma = 4.0 / 70, trails = 1.0 / 70;
  const std::vector<Case> cases = {
      // A local xterm drawing the first 359 KB sixel for 3.6 s, then plasma's registers alone.
      {"local xterm: a slow first sixel, then shared registers", {100e3, 359e3, 760, plasma}, false},
      {"local xterm: a resize redraws the whole sixel twice", {100e3, 359e3, 760, plasma, {5, 6}, 16}, false},
      {"local xterm: trails' first sixel, then its changed pixels", {100e3, 359e3, 1.2e3, trails}, false},
      {"local kitty: plasma's 17 KB PNG", {5e6, 17e3, 17e3, plasma}, false},
      {"plasma over kitty at 256 kbit/s: 2 frames a second", {32e3, 17e3, 17e3, plasma}, true},
      {"plasma over kitty at 1 Mbit/s: 6 frames a second", {125e3, 17e3, 17e3, plasma}, true},
      {"plasma's shared registers at 256 kbit/s, an 11 s first sixel", {32e3, 359e3, 760, plasma, {}, 25}, false},
      {"trails over kitty at 1 Mbit/s", {125e3, 17e3, 1.5e3, trails}, false},
      {"trails over sixel at 1 Mbit/s: a quarter of its frames", {125e3, 39e3, 7e3, trails}, true},
      {"every other picture taken", {70e3, 17e3, 1.5e3, trails}, false},
      {"every third picture taken", {70e3, 17e3, 2.5e3, trails}, true},
      {"an effect at 5 pictures a second says nothing", {32e3, 17e3, 17e3, 0.2}, false},
      {"local xterm: trails under load for most of a window", {500e3, 39e3, 6e3, trails, {}, 16, 6.2, 8.9}, false},
      {"local xterm: trails under load for good", {500e3, 39e3, 6e3, trails, {}, 16, 5, 16}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(StepDownAt(c.run) >= 0, c.stepsDown) << c.name;
}

TEST(PixelStepDown, WithinAFewSecondsOfTheFirstFrame) {
  // The first frame's 0.5 s at 256 kbit/s, then two windows.
  const double at = StepDownAt({32e3, 17e3, 17e3, 4.0 / 70});
  const double windows = ImagesKeepingUp::kShortWindows * ImagesKeepingUp::kWindow.count();
  EXPECT_GE(at, windows);
  EXPECT_LE(at, windows + 1.5);
}

TEST(PixelStepDown, NeverStepsUpAgain) {
  ImagesKeepingUp keepingUp;
  Clock::time_point now{};
  const auto period = std::chrono::milliseconds(14);
  keepingUp.Taken(now);  // the whole picture
  // 7 s with every tenth picture taken, then 10 s with every one.
  for (int step = 1; step < 1200; ++step) {
    now += period;
    keepingUp.Presented(now);
    if (step < 500 ? step % 10 == 0 : true) keepingUp.Taken(now);
    if (step == 495) keepingUp.Redrawing();  // a redraw keeps the verdict
    if (step == 500) {
      EXPECT_FALSE(keepingUp.KeepingUp());
    }
  }
  EXPECT_FALSE(keepingUp.KeepingUp());
}

}  // namespace
