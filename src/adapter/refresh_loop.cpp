#include "adapter/refresh_loop.h"

#include <algorithm>

RefreshLoop::RefreshLoop(Clock& clock, Backend& backend, LoopControl control, const StopRequest* stop)
    : clock_(clock), backend_(backend), control_(control), stop_(stop), presentedPixels_(kScreenPixels) {}

void RefreshLoop::WaitRetrace(const PictureSource& adapter) {
  CatchUpWithClock();
  PresentIfChanged(adapter);
  // A pause just before is slept together with the wait: one wake-up for both deadlines.
  MoveScheduleTo(NextRetrace(scheduled_));
}

void RefreshLoop::Pause(const PictureSource& adapter, uint16_t ms) {
  CatchUpWithClock();
  PresentIfChanged(adapter);
  WaitForSchedule();
  if (ms == 0) return;
  scheduled_ += Ticks{ms} * kTicksPerMs;
  timed_ = true;
  ahead_ = true;  // slept by the next call, which may merge it with a wait of its own
}

bool RefreshLoop::EndDuePass(const PictureSource& adapter) {
  const bool paced = control_.passesPerSecond != 0;
  const bool lastPass = LastPass();
  const Ticks now = CatchUpWithClock();
  if (!paced) SetClockStride(now);
  PresentIfChanged(adapter);
  PollKeys(now);
  if (lastPass) {
    // The last pass ends when it was due, as it would if every pass waited for its time.
    if (paced) PresentAndPollUntil(adapter, DueTime(passesInSchedule_));
    keyWaiting_ = true;
    WaitForSchedule(true);
  }
  if (!keyWaiting_ && paced) PaceNextPass(adapter);
  if (!keyWaiting_ && ahead_) WaitForSchedule();  // a pause just before ends here
  return keyWaiting_;
}

Ticks RefreshLoop::ScheduleTime() {
  CatchUpWithClock();
  return scheduled_;
}

void RefreshLoop::SetClockStride(Ticks now) {
  // Unpaced passes can take a fraction of a microsecond, less than reading the clock: read
  // it every so many passes, as many as take 25-100 us, so presenting and polling keep time.
  const Ticks elapsed = now - lastClockRead_;
  if (elapsed < kTicksPerMs / 40) clockStride_ = std::min<int64_t>(clockStride_ * 2, 4096);
  if (elapsed > kTicksPerMs / 10) clockStride_ = std::max<int64_t>(clockStride_ / 2, 1);
  passesUntilClock_ = clockStride_;
  lastClockRead_ = now;
}

Ticks RefreshLoop::CatchUpWithClock() {
  if (!loopStarted_) {
    // The effect's loop begins with its first timing or key call: the refreshes count from here.
    loopStarted_ = true;
    scheduleStart_ = scheduled_ = clock_.StartLoop();
  }
  const Ticks now = clock_.Now();
  const Ticks refreshStart = now - now % kRefreshPeriod;
  if (scheduled_ < refreshStart) {
    if (timed_ && onLate_) onLate_(scheduled_, now);
    scheduled_ = refreshStart;
    timed_ = false;
  }
  return now;
}

void RefreshLoop::MoveScheduleTo(Ticks deadline) {
  scheduled_ = std::max(scheduled_, deadline);
  timed_ = true;
  WaitForSchedule();
}

void RefreshLoop::WaitForSchedule(bool fully) {
  Ticks now = clock_.Now();
  if (!fully && !backend_.Showing() && scheduled_ - now < kHiddenLead) {
    ahead_ = scheduled_ > now;
    return;
  }
  if (now < scheduled_) {
    // Passes that sleep are no free-running ones: the next pass reads the clock, polls and
    // presents again, whatever stride the passes before a sleep (hidden ones, say) had.
    clockStride_ = 1;
    passesUntilClock_ = 0;
  }
  while (now < scheduled_ && !StopRequested()) {
    clock_.SleepUntil(scheduled_);
    now = clock_.Now();
  }
  ahead_ = false;
}

void RefreshLoop::PresentIfChanged(const PictureSource& adapter) {
  if (!adapter.ShowsPicture() || !backend_.Showing()) return;
  const int64_t period = scheduled_ / kRefreshPeriod;
  if (period == checkedPeriod_) return;
  checkedPeriod_ = period;
  Picture picture = adapter.CurrentPicture();
  if (presentedAny_) {
    picture.changedPixels = ChangedBox(picture.pixels, presentedPixels_.data());
    picture.paletteChanged = presentedPalette_ != picture.palette;
    if (picture.changedPixels.Empty() && !picture.paletteChanged) return;
  }
  picture.stamp = period * kRefreshPeriod;
  WaitForSchedule(true);  // a picture is never shown before its time
  backend_.Present(picture);
  presentedAny_ = true;
  presentedPalette_ = picture.palette;
  CopyChangedRows(picture, presentedPixels_.data());
}

void RefreshLoop::PollKeys(Ticks now) {
  if (StopRequested()) keyWaiting_ = true;
  const int64_t period = now / kRefreshPeriod;
  if (now - lastPoll_ < kTicksPerMs && period == lastPollPeriod_) return;
  lastPoll_ = now;
  lastPollPeriod_ = period;
  if (backend_.PollKeystroke()) keyWaiting_ = true;
}

Ticks RefreshLoop::DueTime(uint64_t passInSchedule) const {
  const auto offset = static_cast<WideTicks>(passInSchedule) * kTicksPerSecond / control_.passesPerSecond;
  return scheduleStart_ + static_cast<Ticks>(offset);
}

void RefreshLoop::PresentAndPollUntil(const PictureSource& adapter, Ticks deadline) {
  timed_ = true;  // the pass is due at deadline even when that has passed
  while (scheduled_ < deadline && !keyWaiting_) {
    MoveScheduleTo(backend_.Showing() ? std::min(deadline, NextRetrace(scheduled_)) : deadline);
    const Ticks now = CatchUpWithClock();
    PresentIfChanged(adapter);
    PollKeys(now);
  }
}

void RefreshLoop::PaceNextPass(const PictureSource& adapter) {
  ++passesInSchedule_;
  const Ticks due = DueTime(passesInSchedule_);
  // The picture is seen only at refreshes, so a pass due later in the current refresh
  // period runs at once and any other waits for the start of the period it is due in:
  // every refresh shows what the schedule gives, at one wake-up a refresh, not one a pass.
  // While nothing can be seen, passes are gathered over several refreshes.
  const Ticks quantum = backend_.Showing() ? kRefreshPeriod : kHiddenPacingQuantum;
  PresentAndPollUntil(adapter, due - due % quantum);
  const Ticks now = clock_.Now();
  // A pass that starts more than a refresh late restarts the schedule: no catching up in a burst.
  if (now - due > kRefreshPeriod) {
    scheduleStart_ = now;
    passesInSchedule_ = 0;
  }
}
