// What the page's canvas shows: the adapter's pictures handed to page.js, either as the
// 320 x 200 picture for the page to scale (WebGL, the nearest filter) or scaled here to the
// canvas's size by the window's painter (sharp, linear), which the page puts as it is.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "adapter/backend.h"
#include "displays/display_settings.h"
#include "displays/window_drawing/window_painter.h"

class PageScreen {
 public:
  // Asks the page whether it scales the pictures itself.
  explicit PageScreen(Filter filter);
  // Hands the picture to the page, which shows the newest one at its next animation frame.
  void Show(const Picture& picture);

  // The canvas's pixels as the page reads them after Paint: where they lie in the program's
  // memory, and the box of them drawn.
  struct Painted {
    int32_t pixels;  // the address of width x height RGBA pixels
    int32_t x, y, width, height;
  };
  // Paints the canvas's width x height pixels: with newest, from the last picture shown (only
  // what changed since the last paint), else from the picture painted last; all of them when
  // whole or the size is new. The box drawn is empty when nothing changed.
  const Painted& Paint(int width, int height, bool whole, bool newest);

 private:
  bool pageScales_;
  std::array<uint32_t, kScreenPixels> rgba_{};
  std::array<uint32_t, 256> colours_{};
  // The pictures shown since the last paint, merged: the painter takes them at the next one.
  std::array<uint8_t, kScreenPixels> shown_{};
  Picture waiting_{shown_.data(), {}, {0, 0, 0, 0}, false};
  WindowPainter painter_;
  std::vector<uint32_t> canvas_;
  int width_ = 0, height_ = 0;
  Painted painted_{};
};
