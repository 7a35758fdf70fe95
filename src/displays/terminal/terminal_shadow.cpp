#include "displays/terminal/terminal_shadow.h"

#include <algorithm>

#include "adapter/monitor_fit.h"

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
