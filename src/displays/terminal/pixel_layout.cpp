/*
 * Derives the cell size, then the scale from the pixels those cells span, then the corner cell,
 * each step reading placement fields set before it.
 */
#include "displays/terminal/pixel_layout.h"

#include <algorithm>

PixelPlacement FitPicturePixels(const CellGrid& grid, int largestWidth, int largestHeight) {
  PixelPlacement placement;
  const bool sized = grid.pixelWidth > 0 && grid.pixelHeight > 0 && grid.columns > 0 && grid.rows > 0;
  // At least 1, since a grid with fewer pixels than columns would otherwise give 0, a divisor
  // below.
  placement.cellWidth = sized ? std::max(1, grid.pixelWidth / grid.columns) : 8;
  placement.cellHeight = sized ? std::max(1, grid.pixelHeight / grid.rows) : 16;
  const int width = grid.columns * placement.cellWidth;
  const int height = std::max(0, grid.rows - 1) * placement.cellHeight;
  const int fitsWidth = largestWidth > 0 ? std::min(width, largestWidth) : width;
  const int fitsHeight = largestHeight > 0 ? std::min(height, largestHeight) : height;
  // For 80 x 25 cells of unknown pixel size, 640 x 384 gives min(2, 1) = 1, so the corner is
  // column 20, row 4.
  placement.scale = std::max(1, std::min(fitsWidth / kScreenWidth, fitsHeight / kRecordingHeight));
  placement.column = std::max(0, (width - placement.Width()) / 2 / placement.cellWidth);
  placement.row = std::max(0, (height - placement.Height()) / 2 / placement.cellHeight);
  placement.cells = FitFourByThreeCells(grid.columns, grid.rows, sized ? grid.pixelWidth : 0, sized ? grid.pixelHeight : 0);
  return placement;
}
