#include "icon.h"

#include <algorithm>

namespace {

constexpr int kWidth = 320, kHeight = 200;

// How much of source pixel s (of sourceSize, each size units long) icon pixel i (of size,
// each sourceSize units long) covers, in those units.
int Overlap(int i, int s, int sourceSize, int size) {
  const int first = std::max(i * sourceSize, s * size);
  const int end = std::min((i + 1) * sourceSize, (s + 1) * size);
  return std::max(0, end - first);
}

}  // namespace

bool CropFits(const IconCrop& crop) {
  return crop.rows > 0 && crop.rows % 5 == 0 && crop.left >= 0 && crop.top >= 0 &&
         crop.left + crop.rows * 6 / 5 <= kWidth && crop.top + crop.rows <= kHeight;
}

std::vector<uint8_t> SquareIcon(const uint8_t* picture, const IconCrop& crop, int size) {
  const int columns = crop.rows * 6 / 5;
  const int64_t area = int64_t{columns} * crop.rows;  // the units one icon pixel covers
  std::vector<uint8_t> icon(size_t(size) * size * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int64_t sum[3] = {0, 0, 0};
      for (int sy = y * crop.rows / size; sy < crop.rows && sy * size < (y + 1) * crop.rows; ++sy) {
        const int height = Overlap(y, sy, crop.rows, size);
        for (int sx = x * columns / size; sx < columns && sx * size < (x + 1) * columns; ++sx) {
          const int64_t weight = int64_t{height} * Overlap(x, sx, columns, size);
          const uint8_t* pixel = picture + ((crop.top + sy) * kWidth + crop.left + sx) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += weight * pixel[c];
        }
      }
      for (int c = 0; c < 3; ++c) icon[(size_t(y) * size + x) * 3 + c] = uint8_t((sum[c] + area / 2) / area);
    }
  }
  return icon;
}
