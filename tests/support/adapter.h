// The adapter as a program assembles it, for tests: a clock, a display that keeps every
// picture (seen through a recording when one is given), the refresh loop and the Vga.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "numeric/numeric.h"
#include "adapter/adapter.h"
#include "outputs/gif_recorder.h"
#include "support/recording_backend.h"

class TestAdapter {
 public:
  // On a simulated clock of its own.
  explicit TestAdapter(LoopControl control = {}) : TestAdapter(ownClock_, control) {}
  // On the test's clock; the loop asks stop, and records into recorder, when given.
  TestAdapter(Clock& clock, LoopControl control, const StopRequest* stop = nullptr, Recorder* recorder = nullptr)
      : clock(clock), backend(clock), adapter_(clock, Front(recorder), control, stop) {}
  TestAdapter(const TestAdapter&) = delete;
  TestAdapter& operator=(const TestAdapter&) = delete;

  // Runs the effect to its sign-off and returns the closing line ("" if it returned).
  template <typename Effect>
  std::string Run(Effect effect) {
    try {
      effect(vga);
    } catch (const SignedOff& end) {
      return end.text;
    }
    return "";
  }

 private:
  SimulatedClock ownClock_;           // the clock when the test brings none
  std::optional<RecordingTee> tee_;  // in front of backend when recording

  // The display the loop presents to.
  Backend& Front(Recorder* recorder) {
    if (recorder == nullptr) return backend;
    return tee_.emplace(backend, *recorder);
  }

 public:
  Clock& clock;
  RecordingBackend backend;

 private:
  Adapter adapter_;

 public:
  RefreshLoop& loop = adapter_.loop;
  Vga& vga = adapter_.vga;
};

// The pictures an effect shows in a headless run of `steps` passes, paced or not.
template <typename Effect>
std::vector<ShownPicture> PicturesOfRun(LoopControl control, Effect effect) {
  StartNumericEnvironment();
  TestAdapter adapter(control);
  adapter.Run(effect);
  return std::move(adapter.backend.shown);
}
