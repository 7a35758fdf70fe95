/*
 * Each fit finds the side that limits a 4:3 shape, derives the other from it in integer arithmetic
 * and centres the result; an odd spare unit falls to the right or bottom.
 */
#include "adapter/monitor_fit.h"

#include <algorithm>
#include <cstdint>

Rect FitFourByThree(int width, int height) {
  if (width <= 0 || height <= 0) return {0, 0, 0, 0};
  int w = width, h = height;
  if (int64_t{width} * 3 > int64_t{height} * 4) {
    // The added 3 is half the divisor: height 1080 gives 8643 / 6 = 1440.
    w = static_cast<int>((int64_t{height} * 8 + 3) / 6);  // height * 4 / 3, rounded
  } else {
    h = static_cast<int>((int64_t{width} * 6 + 4) / 8);  // width * 3 / 4, rounded
  }
  w = std::min(std::max(w, 1), width);
  h = std::min(std::max(h, 1), height);
  return {(width - w) / 2, (height - h) / 2, w, h};
}

Rect FitFourByThreeCells(int columns, int rows, int pixelWidth, int pixelHeight) {
  if (columns <= 0 || rows <= 0) return {0, 0, 0, 0};
  // A cell's width and height in common units: pixelWidth / columns against pixelHeight / rows.
  int64_t cellWidth = 1, cellHeight = 2;
  // Both cell sides are scaled by columns * rows, keeping their ratio without fractions: 800 x 600
  // pixels over 100 x 30 cells give 24000 : 60000, or 8 : 20.
  if (pixelWidth > 0 && pixelHeight > 0) cellWidth = int64_t{pixelWidth} * rows, cellHeight = int64_t{pixelHeight} * columns;
  // width x cellWidth : height x cellHeight = 4 : 3.
  const int width = static_cast<int>(std::min<int64_t>(columns, rows * cellHeight * 4 / (3 * cellWidth)));
  const int height = static_cast<int>(std::min<int64_t>(rows, (6 * width * cellWidth + 4 * cellHeight) / (8 * cellHeight)));
  return {(columns - width) / 2, (rows - height) / 2, width, height};
}
