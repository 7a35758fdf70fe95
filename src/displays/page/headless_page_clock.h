// The clock of a run without a display in the page: simulated, yet the page keeps its turns.
#pragma once

#include "adapter/clock.h"
#include "adapter/stop_request.h"
#include "displays/page/page_bridge.h"

// When a program that never waits gives the page its turn: once it has kept the thread for
// kEveryMs on the page's clock, or for kEveryReadings readings of it, since a browser on
// virtual time (chromium --virtual-time-budget) stops that clock while the program runs and
// moves it on only at the page's timers.
class TurnSchedule {
 public:
  // Far enough apart that the turns cost little, close enough that the page answers in time.
  static constexpr double kEveryMs = 25;
  static constexpr int kEveryReadings = 256;

  explicit TurnSchedule(double startMs) : lastTurnMs_(startMs) {}
  // One reading of the page's clock: true when the page's turn is due.
  bool Due(double nowMs) { return ++readings_ >= kEveryReadings || nowMs - lastTurnMs_ >= kEveryMs; }
  // The page had its turn; the program has the thread again at nowMs.
  void Taken(double nowMs) {
    lastTurnMs_ = nowMs;
    readings_ = 0;
  }

 private:
  double lastTurnMs_;
  int readings_ = 0;
};

// Adapter time that moves only when the program waits, as SimulatedClock's, so the run
// computes what the headless program computes; reading it gives the page a turn of its event
// loop (a timer's, which a browser on virtual time moves its clock to) when TurnSchedule says,
// and the loop reads it at least every few thousand passes. A keystroke, click, tap or the
// page's closing that arrived meanwhile is a request to stop.
class HeadlessPageClock final : public Clock, public StopRequest {
 public:
  Ticks Now() override {
    if (turns_.Due(page_now_ms())) {
      page_wait(0);
      turns_.Taken(page_now_ms());
      if (page_take_keystroke() != 0) stopRequested_ = true;
    }
    return simulated_.Now();
  }
  void SleepUntil(Ticks deadline) override { simulated_.SleepUntil(deadline); }
  bool Requested() const override { return stopRequested_; }

 private:
  SimulatedClock simulated_;
  TurnSchedule turns_{page_now_ms()};
  bool stopRequested_ = false;
};
