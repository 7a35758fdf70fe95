// Time on the adapter's terms: whole ticks of the 25.175 MHz pixel clock.
#pragma once

#include <cstdint>

using Ticks = int64_t;
// Wide enough for tick products that overflow 64 bits (rate conversions).
__extension__ using WideTicks = __int128;

constexpr Ticks kTicksPerSecond = 25'175'000;
constexpr Ticks kTicksPerMs = 25'175;
// One refresh of mode 13h: 800 x 449 pixel clocks, about 14.268 ms (70.086 Hz).
constexpr Ticks kRefreshPeriod = 800 * 449;

// The start of the first refresh period strictly after t.
constexpr Ticks NextRetrace(Ticks t) { return (t / kRefreshPeriod + 1) * kRefreshPeriod; }

// The program's clock, counting ticks from its start.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Ticks Now() = 0;
  // Returns once Now() >= deadline, or earlier when a signal arrives; at once for a deadline
  // in the past.
  virtual void SleepUntil(Ticks deadline) = 0;
  // Called as the effect's loop begins; returns the time it begins at. A clock of real time
  // counts from 0 there, so the refreshes fall at the same times after it as on a simulated
  // clock, which starts there.
  virtual Ticks StartLoop() { return Now(); }
};

// The monotonic clock of the machine; sleeping is a real sleep, never a spin.
class RealClock final : public Clock {
 public:
  RealClock();
  Ticks Now() override;
  void SleepUntil(Ticks deadline) override;
  Ticks StartLoop() override;

 private:
  int64_t startNs_;
};

// A clock that moves only when the program waits, so a run takes only its compute time.
class SimulatedClock final : public Clock {
 public:
  Ticks Now() override { return now_; }
  void SleepUntil(Ticks deadline) override {
    if (deadline > now_) now_ = deadline;
  }

 private:
  Ticks now_ = 0;
};
