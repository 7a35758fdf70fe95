/*
 * Places the 4:3 picture in a window and enlarges it by table lookup: FitFourByThree gives the
 * rectangle, ScaleNearest fills one with 32-bit colours and leaves the pixels outside it alone.
 */
#include "screen/window/scaler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// For 1920 x 1080, 5760 > 4320, so w = 8643 / 6 = 1440 and the bars are 240 wide.
Rect FitFourByThree(int width, int height) {
  int w = width, h = height;
  if (int64_t{width} * 3 > int64_t{height} * 4) {
    w = static_cast<int>((int64_t{height} * 8 + 3) / 6);  // height * 4 / 3, rounded
  } else {
    h = static_cast<int>((int64_t{width} * 6 + 4) / 8);  // width * 3 / 4, rounded
  }
  // The cap by the area comes last, so a zero width or height stays 0 rather than becoming 1.
  w = std::min(std::max(w, 1), width);
  h = std::min(std::max(h, 1), height);
  return {(width - w) / 2, (height - h) / 2, w, h};
}

void ScaleNearest(const Picture& picture, const uint32_t (&colours)[256], uint32_t* dest, int pitch, Rect rect) {
  std::vector<int> sourceColumn(static_cast<size_t>(rect.width));
  for (int x = 0; x < rect.width; ++x) sourceColumn[x] = x * kScreenWidth / rect.width;
  int previousSourceRow = -1;
  const uint32_t* previousRow = nullptr;
  for (int y = 0; y < rect.height; ++y) {
    uint32_t* row = dest + static_cast<std::ptrdiff_t>(rect.y + y) * pitch + rect.x;
    const int sourceRow = y * kScreenHeight / rect.height;
    // When enlarging, neighbouring rows share a source row, so the finished one is copied.
    if (sourceRow == previousSourceRow) {
      std::memcpy(row, previousRow, sizeof(uint32_t) * static_cast<size_t>(rect.width));
      continue;
    }
    const uint8_t* source = picture.pixels + sourceRow * kScreenWidth;
    for (int x = 0; x < rect.width; ++x) row[x] = colours[source[sourceColumn[x]]];
    previousSourceRow = sourceRow;
    previousRow = row;
  }
}
