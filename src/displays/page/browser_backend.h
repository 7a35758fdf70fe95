// The page as a display: the picture on a canvas, keys, clicks and taps as keystrokes.
#pragma once

#include <functional>

#include "adapter/backend.h"
#include "displays/display_settings.h"
#include "displays/page/page_screen.h"

class BrowserBackend final : public Backend {
 public:
  // beforeYield runs when a busy program gives the page its turn; filter scales the pictures.
  BrowserBackend(std::function<void()> beforeYield, Filter filter);
  // Hands the picture to the page, which shows the newest one at its next animation frame.
  void Present(const Picture& picture) override;
  bool PollKeystroke() override;
  void Close() override;
  bool Showing() const override;

 private:
  PageScreen screen_;
  bool closed_ = false;
  std::function<void()> beforeYield_;
};
