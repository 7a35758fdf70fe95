#include "adapter/clock.h"

#include <ctime>

namespace {

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

RealClock::RealClock() : startNs_(MonotonicNs()) {}

Ticks RealClock::Now() {
  const WideTicks elapsed = MonotonicNs() - startNs_;
  return static_cast<Ticks>(elapsed * kTicksPerSecond / 1'000'000'000);
}

void RealClock::SleepUntil(Ticks deadline) {
  // Round the deadline up to a whole nanosecond so Now() has reached it on return.
  const WideTicks ns = (static_cast<WideTicks>(deadline) * 1'000'000'000 + kTicksPerSecond - 1) / kTicksPerSecond;
  const int64_t wake = startNs_ + static_cast<int64_t>(ns);
  const timespec ts{static_cast<time_t>(wake / 1'000'000'000), static_cast<long>(wake % 1'000'000'000)};
  // A signal ends the sleep early, so that a stop request is seen at once.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

Ticks RealClock::StartLoop() {
  startNs_ = MonotonicNs();
  return 0;
}
