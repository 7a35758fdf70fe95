// The page as a display: the picture on a canvas, keys, clicks and taps as keystrokes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "adapter/backend.h"

class BrowserBackend final : public Backend {
 public:
  // beforeYield runs when a busy program gives the page its turn.
  explicit BrowserBackend(std::function<void()> beforeYield);
  // Hands the picture to the page, which shows the newest one at its next animation frame.
  void Present(const Picture& picture) override;
  bool PollKeystroke() override;
  void Close() override;
  bool Showing() const override;

 private:
  std::array<uint32_t, kScreenPixels> rgba_{};
  std::array<uint32_t, 256> colours_{};
  bool closed_ = false;
  std::function<void()> beforeYield_;
};

// The picture's pixels as RGBA bytes (alpha 255), for a canvas.
void ToRgba(const Picture& picture, uint32_t* rgba);
