// The adapter: display memory, DAC and mode, and the six operations the effects use.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/backend.h"
#include "screen/clock.h"

constexpr uint8_t kGraphicsMode = 0x13;  // 320 x 200, 256 colours
constexpr uint8_t kTextMode = 0x03;      // 80 x 25 colour text

// One DAC register: three 6-bit intensities.
struct DacEntry {
  uint8_t red, green, blue;
  bool operator==(const DacEntry&) const = default;
};

// The palette that a switch to mode 13h loads.
extern const std::array<DacEntry, 256> kDefaultPalette;

// A 6-bit intensity as the display's 8-bit one: 63 becomes 255.
constexpr uint8_t To8Bit(uint8_t intensity) { return static_cast<uint8_t>((intensity << 2) | (intensity >> 4)); }

// For each 8-bit intensity, the nearest one To8Bit gives (the lower of two as near): what a
// mix of DAC colours rounds to, as the adapter could show it.
extern const std::array<uint8_t, 256> kNearestDacLevel;

// The 64 KiB segment of display memory; offsets are 16-bit and wrap, 0-63999 are shown.
class DisplayMemory {
 public:
  uint8_t& operator[](uint16_t offset) { return bytes_[offset]; }
  uint8_t operator[](uint16_t offset) const { return bytes_[offset]; }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  std::array<uint8_t, 65536> bytes_{};
};

// Thrown by SignOff to end the program; the runner finishes the sign-off.
struct SignedOff {
  std::string text;
};

// Raised when a SIGINT, SIGTERM or SIGHUP asks the program to end.
class StopRequest {
 public:
  virtual ~StopRequest() = default;
  virtual bool Requested() const = 0;
};

// How the effect's main loop ends and is paced; the loop calls KeyWaiting once a pass.
struct LoopControl {
  uint64_t steps = 0;            // end after this many passes; 0 runs until a key
  uint32_t passesPerSecond = 0;  // pace the passes; 0 runs them unpaced
};

// While nothing can be seen, paced passes are run in batches this far apart (about 114 ms).
constexpr Ticks kHiddenPacingQuantum = 8 * kRefreshPeriod;
// While nothing can be seen, the effect's schedule runs this far ahead of the clock before
// the program sleeps, so it wakes twice a second.
constexpr Ticks kHiddenRest = kTicksPerSecond / 2;

class Vga {
 public:
  Vga(Clock& clock, Backend& backend, LoopControl loop = {}, const StopRequest* stop = nullptr);

  // Mode 13h: all pixels 0, the default palette; mode 03h: the display is handed back.
  void SetVideoMode(uint8_t mode);
  // Sets one DAC entry at once; the hardware keeps the low 6 bits of each intensity.
  void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
  // Returns at the start of the next refresh period, never inside one under way.
  void WaitRetrace();
  // True once a keystroke is waiting (or --steps passes are done); removes nothing.
  bool KeyWaiting();
  // Returns n milliseconds after the call; 0 returns at once.
  void PauseMs(uint16_t ms);
  // Ends the program with the closing line; does not return.
  [[noreturn]] void SignOff(std::string_view text);

  DisplayMemory FrameBuffer;

  const std::array<DacEntry, 256>& Dac() const { return dac_; }
  uint8_t Mode() const { return mode_; }
  // The picture as shown now: frame buffer through the DAC, all of it marked changed.
  Picture CurrentPicture() const;
  Clock& GetClock() { return clock_; }
  // Where the effect is on its own schedule: the time its deadlines (pauses, retraces, paced
  // passes) say, which a headless run's clock shows; it follows the clock only when the
  // effect falls a refresh behind.
  Ticks ScheduleTime();
  // Calls report(due, now) each time a timed effect fell a refresh or more behind the clock.
  void OnLate(std::function<void(Ticks due, Ticks now)> report) { onLate_ = std::move(report); }
  // Passes of the effect's main loop so far (calls of KeyWaiting).
  uint64_t Passes() const { return passes_; }

 private:
  // Reads the clock (starting the loop's clock at the first call) and moves the schedule up
  // to the start of the clock's refresh period when it fell behind.
  Ticks Now();
  // The schedule moves on to deadline; the clock is brought up to it (Rest).
  void Sleep(Ticks deadline);
  // Sleeps until the clock reaches the schedule, unless nothing is shown and the schedule is
  // less than kHiddenRest ahead (fully: always); a stop request cuts it short.
  void Rest(bool fully = false);
  // Presents the picture when the schedule has entered a new refresh period and something
  // changed, stamped with that period's start; never before the clock reaches the schedule.
  void PresentIfChanged();
  // The bounding box of the pixels that differ from the last picture presented.
  Rect ChangedPixels() const;
  // Polls the display for keys at most once a millisecond and at every refresh.
  void PollKeys(Ticks now);
  // Waits for the refresh period in which the next pass is due, presenting on the way.
  void PaceNextPass();
  // When the pass with this index in the current schedule is due.
  Ticks DueTime(uint64_t passInSchedule) const;
  // Sleeps until the deadline, presenting and polling at each refresh on the way; a key ends it.
  void SleepPresenting(Ticks deadline);
  // How many unpaced passes go by before KeyWaiting reads the clock again.
  void SetClockStride(Ticks now);

  Clock& clock_;
  Backend& backend_;
  LoopControl loop_;
  const StopRequest* stop_;

  std::array<DacEntry, 256> dac_{};
  uint8_t mode_ = kTextMode;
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
  std::array<DacEntry, 256> presentedDac_{};
};
