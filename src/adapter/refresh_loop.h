// When pictures reach the display: the adapter's picture presented at refreshes where it
// changed, keys polled, and the effect's passes paced, all on the effect's own schedule.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "adapter/backend.h"
#include "adapter/clock.h"
#include "adapter/stop_request.h"

// What the loop presents: the adapter's picture, while its mode shows one.
class PictureSource {
 public:
  // True in the graphics mode, whose picture the display shows.
  virtual bool ShowsPicture() const = 0;
  // The picture as shown now, all of it marked changed.
  virtual Picture CurrentPicture() const = 0;

 protected:
  ~PictureSource() = default;
};

// How the effect's main loop ends and is paced; the loop ends each pass with KeyWaiting.
struct LoopControl {
  uint64_t steps = 0;            // end after this many passes; 0 runs until a key
  uint32_t passesPerSecond = 0;  // pace the passes; 0 runs them unpaced
};

// While nothing can be seen, paced passes are run in batches this far apart (about 114 ms).
constexpr Ticks kHiddenPacingQuantum = 8 * kRefreshPeriod;
// While nothing can be seen, the effect's schedule runs this far ahead of the clock before
// the program sleeps, so it wakes twice a second.
constexpr Ticks kHiddenLead = kTicksPerSecond / 2;

// The adapter's timetable. The effect's time (the schedule) moves only to the deadlines of
// its waits, pauses and paced passes; the clock catches it up only when the effect falls a
// refresh behind. At the first call in each refresh period of the schedule the adapter's
// picture is presented if it changed, never before the clock reaches that period.
class RefreshLoop {
 public:
  RefreshLoop(Clock& clock, Backend& backend, LoopControl control = {}, const StopRequest* stop = nullptr);

  // Presents the adapter's picture if due, then returns at the start of the next refresh
  // period, never inside one under way.
  void WaitRetrace(const PictureSource& adapter);
  // Presents the adapter's picture if due and moves the schedule ms milliseconds on; the
  // sleep is left to the next call, which may merge it with a wait of its own.
  void Pause(const PictureSource& adapter, uint16_t ms);
  // Ends a pass of the effect's main loop: presents if due, polls the display for keys at
  // most once a millisecond and at every refresh, and with passesPerSecond returns when the
  // next pass is due. True once a keystroke arrived, a stop was requested or the steps are
  // done, and from then on.
  bool EndPass(const PictureSource& adapter) {
    ++passes_;
    // Most unpaced passes have nothing due and end here, inline: the passes of trails at
    // --speed=max come by the hundred million a second.
    if (control_.passesPerSecond == 0 && !LastPass() && !keyWaiting_ && !StopRequested() && !ahead_ &&
        --passesUntilClock_ > 0) {
      return false;
    }
    return EndDuePass(adapter);
  }
  // Hands the display back (the adapter's text mode).
  void CloseDisplay() { backend_.Close(); }

  // Where the effect is on its own schedule: the time its deadlines (pauses, retraces, paced
  // passes) say, which a headless run's clock shows; it follows the clock only when the
  // effect falls a refresh behind.
  Ticks ScheduleTime();
  // Calls report(due, now) each time a timed effect fell a refresh or more behind the clock.
  void OnLate(std::function<void(Ticks due, Ticks now)> report) { onLate_ = std::move(report); }
  // Passes of the effect's main loop so far (calls of EndPass).
  uint64_t Passes() const { return passes_; }

 private:
  bool LastPass() const { return control_.steps != 0 && passes_ >= control_.steps; }
  bool StopRequested() const { return stop_ != nullptr && stop_->Requested(); }
  // EndPass for a pass that may have something due: presenting, polling, pacing, the end.
  bool EndDuePass(const PictureSource& adapter);
  // Reads the clock (starting the loop's clock at the first call) and moves the schedule up
  // to the start of the clock's refresh period when it fell behind; returns the clock's time.
  Ticks CatchUpWithClock();
  // The schedule moves on to deadline; the clock is brought up to it (WaitForSchedule).
  void MoveScheduleTo(Ticks deadline);
  // Sleeps until the clock reaches the schedule, unless nothing is shown and the schedule is
  // less than kHiddenLead ahead (fully: always); a stop request cuts it short.
  void WaitForSchedule(bool fully = false);
  // Presents the picture when the schedule has entered a new refresh period and something
  // changed, stamped with that period's start; never before the clock reaches the schedule.
  void PresentIfChanged(const PictureSource& adapter);
  // Polls the display for keys at most once a millisecond and at every refresh.
  void PollKeys(Ticks now);
  // Waits for the refresh period in which the next pass is due, presenting on the way.
  void PaceNextPass(const PictureSource& adapter);
  // When the pass with this index in the current schedule is due.
  Ticks DueTime(uint64_t passInSchedule) const;
  // Sleeps until the deadline, presenting and polling at each refresh on the way; a key ends it.
  void PresentAndPollUntil(const PictureSource& adapter, Ticks deadline);
  // How many unpaced passes go by before EndPass reads the clock again.
  void SetClockStride(Ticks now);

  Clock& clock_;
  Backend& backend_;
  LoopControl control_;
  const StopRequest* stop_;

  bool keyWaiting_ = false;

  uint64_t passes_ = 0;
  bool loopStarted_ = false;
  Ticks scheduleStart_ = 0;
  uint64_t passesInSchedule_ = 0;

  int64_t clockStride_ = 1;
  int64_t passesUntilClock_ = 0;
  Ticks lastClockRead_ = 0;

  Ticks scheduled_ = 0;   // the schedule time (ScheduleTime)
  bool timed_ = false;     // the schedule was set by a deadline, not by the clock
  bool ahead_ = false;     // the schedule may be ahead of the clock (a pause not slept yet)
  std::function<void(Ticks, Ticks)> onLate_;

  Ticks lastPoll_ = 0;
  int64_t lastPollPeriod_ = -1;
  int64_t checkedPeriod_ = -1;  // the refresh period last compared with the screen
  bool presentedAny_ = false;
  std::vector<uint8_t> presentedPixels_;
  std::array<Rgb8, 256> presentedPalette_{};
};
