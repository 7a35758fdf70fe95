#include "adapter/monitor_fit.h"

#include <algorithm>
#include <cstdint>

Rect FitFourByThree(int width, int height) {
  if (width <= 0 || height <= 0) return {0, 0, 0, 0};
  int w = width, h = height;
  if (int64_t{width} * 3 > int64_t{height} * 4) {
    w = static_cast<int>((int64_t{height} * 8 + 3) / 6);  // height * 4 / 3, rounded
  } else {
    h = static_cast<int>((int64_t{width} * 6 + 4) / 8);  // width * 3 / 4, rounded
  }
  w = std::min(std::max(w, 1), width);
  h = std::min(std::max(h, 1), height);
  return {(width - w) / 2, (height - h) / 2, w, h};
}

Rect FitFourByThreeCells(int columns, int rows) {
  const int width = std::max(0, std::min(columns, rows * 8 / 3));
  const int height = std::max(0, std::min(rows, (width * 3 + 4) / 8));
  return {(columns - width) / 2, (rows - height) / 2, width, height};
}
