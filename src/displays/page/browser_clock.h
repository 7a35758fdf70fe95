// The page's clock: performance.now() in adapter ticks; waiting gives the thread back to the page.
#pragma once

#include <functional>

#include "adapter/clock.h"

class BrowserClock final : public Clock {
 public:
  // beforeWait runs before every wait, while the program still has the thread.
  explicit BrowserClock(std::function<void()> beforeWait);
  Ticks Now() override;
  // Returns once Now() >= deadline; meanwhile the page's events and frames run.
  void SleepUntil(Ticks deadline) override;

 private:
  double startMs_;
  std::function<void()> beforeWait_;
};
