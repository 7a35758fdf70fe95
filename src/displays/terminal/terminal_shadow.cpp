/*
 * Decides which size to believe after a resize and wipes the record of the screen to match a size.
 * The mending function is pure, taking both earlier grids from its caller, while Reset overwrites
 * the whole shadow. In Reset the clamped grid comes first, since the area and cell count derive
 * from it, and the sampling from the area.
 */
#include "displays/terminal/terminal_shadow.h"

#include <algorithm>
#include <cmath>

#include "adapter/monitor_fit.h"

CellGrid WithStalePixelsMended(const CellGrid& reported, const CellGrid& lastReported, const CellGrid& last) {
  const bool pixelsKept = reported.pixelWidth == lastReported.pixelWidth && reported.pixelHeight == lastReported.pixelHeight;
  const bool cellsChanged = reported.columns != lastReported.columns || reported.rows != lastReported.rows;
  if (!pixelsKept || !cellsChanged || reported.pixelWidth <= 0 || last.pixelWidth <= 0 || last.columns <= 0 ||
      last.rows <= 0 || reported.columns <= 0 || reported.rows <= 0) {
    return reported;
  }
  // Width over height of one cell, now and before; the same within rounding after a font change.
  const double shapeNow = (double(reported.pixelWidth) / reported.columns) / (double(reported.pixelHeight) / reported.rows);
  const double shapeBefore = (double(last.pixelWidth) / last.columns) / (double(last.pixelHeight) / last.rows);
  if (std::abs(shapeNow / shapeBefore - 1) < 0.1) return reported;
  // From 80x24 cells at 640x384, a report of 120x24 still at 640x384 narrows the cell shape from
  // 0.5 to 0.33, so the width becomes 120 * 640 / 80 = 960.
  return {reported.columns, reported.rows, reported.columns * last.pixelWidth / last.columns,
          reported.rows * last.pixelHeight / last.rows};
}

void TerminalShadow::Reset(CellGrid size) {
  grid = {std::max(0, size.columns), std::max(0, size.rows), std::max(0, size.pixelWidth), std::max(0, size.pixelHeight)};
  area = FitFourByThreeCells(grid.columns, grid.rows, grid.pixelWidth, grid.pixelHeight);
  drawn = false;
  cells.assign(static_cast<size_t>(grid.columns) * grid.rows, Cell{});
  foreground = background = kUnknownColour;
  cursorRow = cursorColumn = -1;
  sampling = AreaSampling(area);
  entriesLoaded = false;
}
