// Where a pixel image of the picture goes on a terminal that draws images: its size in the
// terminal's pixels and the cell its top left corner is drawn at.
#pragma once

#include <string_view>

#include "adapter/monitor_fit.h"
#include "displays/terminal/terminal_shadow.h"

// The whole screen cleared to black and the pen reset: what lies around and under the images.
constexpr std::string_view kClearToBlack = "\x1b[0;48;2;0;0;0m\x1b[2J\x1b[0m";

struct PixelPlacement {
  int column = 0, row = 0;       // the cell of the image's top left corner, from 0
  Rect cells{};                  // the cells a terminal that scales the image fills (as the cell modes)
  int scale = 1;                 // the image is scale x (320 x 240) pixels: columns and 4:3 rows repeated
  int cellWidth = 1, cellHeight = 1;  // a cell's size in pixels
  bool operator==(const PixelPlacement&) const = default;
  int Width() const { return kScreenWidth * scale; }
  int Height() const { return kRecordingHeight * scale; }
};

// The largest whole multiple of 320 x 240 that fits the grid's pixels with a text row to spare
// below (an image that reaches the last row scrolls the screen), at least 1, centred on cell
// boundaries, and no larger than the largest image the terminal draws (largestWidth x
// largestHeight, 0: any); the cells are FitFourByThreeCells's, which a terminal that scales
// fills. A grid without its pixel size is taken as cells of 8 x 16 pixels.
PixelPlacement FitPicturePixels(const CellGrid& grid, int largestWidth = 0, int largestHeight = 0);

// The picture pixel that image pixel (x, y) shows, at this scale.
inline int ImageSourceColumn(int x, int scale) { return x / scale; }
inline int ImageSourceRow(int y, int scale) { return SourceRow(y / scale); }
