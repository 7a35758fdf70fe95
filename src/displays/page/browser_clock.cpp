#include "displays/page/browser_clock.h"

#include <cmath>

#include "displays/page/page_bridge.h"

BrowserClock::BrowserClock(std::function<void()> beforeWait) : startMs_(page_now_ms()), beforeWait_(std::move(beforeWait)) {}

Ticks BrowserClock::Now() { return static_cast<Ticks>(std::floor((page_now_ms() - startMs_) * kTicksPerMs)); }

void BrowserClock::SleepUntil(Ticks deadline) {
  // A wait may end early (a timer's rounding, the page shown again): wait again for what is left.
  for (Ticks now = Now(); now < deadline; now = Now()) {
    if (beforeWait_) beforeWait_();
    page_wait(std::ceil(static_cast<double>(deadline - now) / kTicksPerMs));
  }
}
