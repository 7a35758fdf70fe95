// Application icons cut from a program's own 320 x 200 picture.
#pragma once

#include <cstdint>
#include <vector>

// A square of the picture as it is shown at 4:3, where a pixel is 6/5 as tall as it is wide:
// rows rows (a multiple of 5) by rows * 6 / 5 columns, its top-left pixel at (left, top).
struct IconCrop {
  int left, top, rows;
};

// True when the crop is a multiple of 5 rows and lies inside the 320 x 200 picture.
bool CropFits(const IconCrop& crop);

// A size x size RGB icon (3 bytes a pixel, row-major) of the crop of picture (320 x 200 RGB):
// each icon pixel is the mean of the picture pixels it covers, weighted by the area covered.
std::vector<uint8_t> SquareIcon(const uint8_t* picture, const IconCrop& crop, int size);
