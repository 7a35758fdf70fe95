// The clock of a run without a display in the page: simulated, yet the page keeps its turns.
#pragma once

#include "adapter/clock.h"
#include "adapter/stop_request.h"
#include "displays/page/page_bridge.h"

// When a program that never waits gives the page its turn, and which: once it has kept the
// thread for kEveryMs on the page's clock, the event loop's next turn (no timer: chained
// timers are held back 4 ms each); after kEveryStillReadings readings in a row at which that
// clock stood still, a timer's turn: a browser on virtual time (chromium
// --virtual-time-budget) stops the clock while the program runs and moves it on only to the
// page's timers. A clock that moves, if only in coarse steps, never gets that far.
class TurnSchedule {
 public:
  enum class Turn { kNone, kNextTask, kTimer };
  // Far enough apart that the turns cost little, close enough that the page answers in time.
  static constexpr double kEveryMs = 25;
  static constexpr int kEveryStillReadings = 256;

  explicit TurnSchedule(double startMs) : lastTurnMs_(startMs), lastReadingMs_(startMs) {}
  // One reading of the page's clock: the turn that is due, if any.
  Turn Due(double nowMs) {
    stillReadings_ = nowMs == lastReadingMs_ ? stillReadings_ + 1 : 0;
    lastReadingMs_ = nowMs;
    if (stillReadings_ >= kEveryStillReadings) return Turn::kTimer;
    return nowMs - lastTurnMs_ >= kEveryMs ? Turn::kNextTask : Turn::kNone;
  }
  // The page had its turn; the program has the thread again at nowMs.
  void Taken(double nowMs) {
    lastTurnMs_ = lastReadingMs_ = nowMs;
    stillReadings_ = 0;
  }

 private:
  double lastTurnMs_;
  double lastReadingMs_;
  int stillReadings_ = 0;
};

// Adapter time that moves only when the program waits, as SimulatedClock's, so the run
// computes what the headless program computes; reading it gives the page its turn when
// TurnSchedule says, and the loop reads it at least every few thousand passes. A keystroke,
// click, tap or the page's closing that arrived meanwhile is a request to stop.
class HeadlessPageClock final : public Clock, public StopRequest {
 public:
  Ticks Now() override {
    const TurnSchedule::Turn turn = turns_.Due(page_now_ms());
    if (turn != TurnSchedule::Turn::kNone) {
      // The page counts the program busy after 7 ms, well short of kEveryMs.
      if (turn == TurnSchedule::Turn::kTimer) page_wait(0);
      else page_yield_if_busy();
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
