#include "adapter/clock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <ctime>
#endif

namespace {

#if defined(_WIN32)
int64_t MonotonicNs() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const int64_t seconds = count.QuadPart / frequency.QuadPart;
  const int64_t rest = count.QuadPart % frequency.QuadPart;
  return seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency.QuadPart;
}

// Sleeps until the monotonic clock reaches wakeNs, on a high-resolution waitable timer where
// the system has one (Sleep alone wakes on the 15.6 ms system tick).
void SleepUntilNs(int64_t wakeNs) {
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
  constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 2;
#endif
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  for (int64_t left = wakeNs - MonotonicNs(); left > 0; left = wakeNs - MonotonicNs()) {
    LARGE_INTEGER due;
    due.QuadPart = -((left + 99) / 100);  // relative, in 100 ns units
    if (timer == nullptr || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
    } else {
      WaitForSingleObject(timer, INFINITE);
    }
  }
  if (timer != nullptr) CloseHandle(timer);
}
#else
int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}
#endif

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
#if defined(_WIN32)
  SleepUntilNs(wake);
#else
  const timespec ts{static_cast<time_t>(wake / 1'000'000'000), static_cast<long>(wake % 1'000'000'000)};
  // A signal ends the sleep early, so that a stop request is seen at once.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
#endif
}

Ticks RealClock::StartLoop() {
  startNs_ = MonotonicNs();
  return 0;
}
