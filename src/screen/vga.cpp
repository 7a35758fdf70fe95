#include "screen/vga.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::array<uint8_t, 256> MakeNearestDacLevels() {
  std::array<uint8_t, 256> nearest{};
  for (int value = 0, level = 0; value < 256; ++value) {
    while (level < 63 && To8Bit(level + 1) - value < value - To8Bit(level)) ++level;
    nearest[value] = To8Bit(level);
  }
  return nearest;
}

}  // namespace

const std::array<uint8_t, 256> kNearestDacLevel = MakeNearestDacLevels();

Vga::Vga(Clock& clock, Backend& backend, LoopControl loop, const StopRequest* stop)
    : clock_(clock), backend_(backend), loop_(loop), stop_(stop), presentedPixels_(kScreenPixels) {}

void Vga::SetVideoMode(uint8_t mode) {
  mode_ = mode;
  if (mode == kGraphicsMode) {
    std::memset(FrameBuffer.data(), 0, 65536);
    dac_ = kDefaultPalette;
  } else if (mode == kTextMode) {
    backend_.Close();
  }
}

void Vga::SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  dac_[index] = {static_cast<uint8_t>(red & 63), static_cast<uint8_t>(green & 63), static_cast<uint8_t>(blue & 63)};
}

void Vga::WaitRetrace() {
  Now();
  PresentIfChanged();
  // A pause just before is slept together with the wait: one wake-up for both deadlines.
  Sleep(NextRetrace(scheduled_));
}

void Vga::PauseMs(uint16_t ms) {
  Now();
  PresentIfChanged();
  Rest();
  if (ms == 0) return;
  scheduled_ += Ticks{ms} * kTicksPerMs;
  timed_ = true;
  ahead_ = true;  // slept by the next call, which may merge it with a wait of its own
}

bool Vga::KeyWaiting() {
  ++passes_;
  const bool paced = loop_.passesPerSecond != 0;
  const bool lastPass = loop_.steps != 0 && passes_ >= loop_.steps;
  if (stop_ != nullptr && stop_->Requested()) keyWaiting_ = true;
  if (!paced && !lastPass && !keyWaiting_ && !ahead_ && --passesUntilClock_ > 0) return false;
  const Ticks now = Now();
  if (!paced) SetClockStride(now);
  PresentIfChanged();
  PollKeys(now);
  if (lastPass) {
    // The last pass ends when it was due, as it would if every pass waited for its time.
    if (paced) SleepPresenting(DueTime(passesInSchedule_));
    keyWaiting_ = true;
    Rest(true);
  }
  if (!keyWaiting_ && paced) PaceNextPass();
  if (!keyWaiting_ && ahead_) Rest();  // a pause just before ends here
  return keyWaiting_;
}

Ticks Vga::ScheduleTime() {
  Now();
  return scheduled_;
}

void Vga::SignOff(std::string_view text) { throw SignedOff{std::string(text)}; }

Picture Vga::CurrentPicture() const {
  Picture picture{FrameBuffer.data(), {}, kWholeScreen, true};
  picture.nearestLevel = &kNearestDacLevel;
  for (int i = 0; i < 256; ++i) {
    picture.palette[i] = {To8Bit(dac_[i].red), To8Bit(dac_[i].green), To8Bit(dac_[i].blue)};
  }
  return picture;
}

void Vga::SetClockStride(Ticks now) {
  // Unpaced passes can take a fraction of a microsecond, less than reading the clock: read
  // it every so many passes, as many as take 25-100 us, so presenting and polling keep time.
  const Ticks elapsed = now - lastClockRead_;
  if (elapsed < kTicksPerMs / 40) clockStride_ = std::min<int64_t>(clockStride_ * 2, 4096);
  if (elapsed > kTicksPerMs / 10) clockStride_ = std::max<int64_t>(clockStride_ / 2, 1);
  passesUntilClock_ = clockStride_;
  lastClockRead_ = now;
}

Ticks Vga::Now() {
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

void Vga::Sleep(Ticks deadline) {
  scheduled_ = std::max(scheduled_, deadline);
  timed_ = true;
  Rest();
}

void Vga::Rest(bool fully) {
  Ticks now = clock_.Now();
  if (!fully && !backend_.Showing() && scheduled_ - now < kHiddenRest) {
    ahead_ = scheduled_ > now;
    return;
  }
  while (now < scheduled_ && !(stop_ != nullptr && stop_->Requested())) {
    clock_.SleepUntil(scheduled_);
    now = clock_.Now();
  }
  ahead_ = false;
}

Rect Vga::ChangedPixels() const {
  const uint8_t* now = FrameBuffer.data();
  const uint8_t* before = presentedPixels_.data();
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  for (int row = 0; row < kScreenHeight; ++row) {
    const int start = row * kScreenWidth;
    if (std::memcmp(now + start, before + start, kScreenWidth) == 0) continue;
    top = std::min(top, row);
    bottom = row;
    int first = 0, last = kScreenWidth - 1;
    while (now[start + first] == before[start + first]) ++first;
    while (now[start + last] == before[start + last]) --last;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (bottom < 0) return {0, 0, 0, 0};
  return {left, top, right - left + 1, bottom - top + 1};
}

void Vga::PresentIfChanged() {
  if (mode_ != kGraphicsMode || !backend_.Showing()) return;
  const int64_t period = scheduled_ / kRefreshPeriod;
  if (period == checkedPeriod_) return;
  checkedPeriod_ = period;
  Picture picture = CurrentPicture();
  if (presentedAny_) {
    picture.changedPixels = ChangedPixels();
    picture.paletteChanged = presentedDac_ != dac_;
    if (picture.changedPixels.Empty() && !picture.paletteChanged) return;
  }
  picture.stamp = period * kRefreshPeriod;
  Rest(true);  // a picture is never shown before its time
  backend_.Present(picture);
  presentedAny_ = true;
  presentedDac_ = dac_;
  CopyChangedRows(picture, presentedPixels_.data());
}

void Vga::PollKeys(Ticks now) {
  if (stop_ != nullptr && stop_->Requested()) keyWaiting_ = true;
  const int64_t period = now / kRefreshPeriod;
  if (now - lastPoll_ < kTicksPerMs && period == lastPollPeriod_) return;
  lastPoll_ = now;
  lastPollPeriod_ = period;
  if (backend_.PollKeystroke()) keyWaiting_ = true;
}

Ticks Vga::DueTime(uint64_t passInSchedule) const {
  const auto offset = static_cast<WideTicks>(passInSchedule) * kTicksPerSecond / loop_.passesPerSecond;
  return scheduleStart_ + static_cast<Ticks>(offset);
}

void Vga::SleepPresenting(Ticks deadline) {
  timed_ = true;  // the pass is due at deadline even when that has passed
  while (scheduled_ < deadline && !keyWaiting_) {
    Sleep(backend_.Showing() ? std::min(deadline, NextRetrace(scheduled_)) : deadline);
    const Ticks now = Now();
    PresentIfChanged();
    PollKeys(now);
  }
}

void Vga::PaceNextPass() {
  ++passesInSchedule_;
  const Ticks due = DueTime(passesInSchedule_);
  // The picture is seen only at refreshes, so a pass due later in the current refresh
  // period runs at once and any other waits for the start of the period it is due in:
  // every refresh shows what the schedule gives, at one wake-up a refresh, not one a pass.
  // While nothing can be seen, passes are gathered over several refreshes.
  const Ticks quantum = backend_.Showing() ? kRefreshPeriod : kHiddenPacingQuantum;
  SleepPresenting(due - due % quantum);
  const Ticks now = clock_.Now();
  // A pass that starts more than a refresh late restarts the schedule: no catching up in a burst.
  if (now - due > kRefreshPeriod) {
    scheduleStart_ = now;
    passesInSchedule_ = 0;
  }
}
