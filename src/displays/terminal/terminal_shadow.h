// What the terminal shows as far as the encoder has drawn it, which the next frame is compared with.
#pragma once

#include <array>
#include <vector>

#include "adapter/backend.h"
#include "displays/terminal/cell_sampling.h"

// The terminal's size in character cells, and in pixels where it reports them (0: unknown).
struct CellGrid {
  int columns = 0, rows = 0;
  int pixelWidth = 0, pixelHeight = 0;
  bool operator==(const CellGrid&) const = default;
};

// The grid the terminal reports now, or, where its pixel size stayed as it was while the cell
// count changed and the cells' shape with it, `last`'s cells at the new count: a terminal that
// passes a resize's cells on but not its pixels (mosh). A font change, which keeps the cells'
// shape, takes the reported pixels.
CellGrid WithStalePixelsMended(const CellGrid& reported, const CellGrid& lastReported, const CellGrid& last);

// What the terminal shows, as far as the encoder has drawn it: the cells the next frame is
// compared with, the pen colours, the cursor and the loaded palette; and where the picture's
// area is (FitFourByThreeCells, in cells) and how it samples the pixels.
struct TerminalShadow {
  // Forgets what is shown (start, resize, resume): the next frame draws every cell.
  void Reset(CellGrid size);

  CellGrid grid;
  Rect area{0, 0, 0, 0};
  bool drawn = false;       // false after Reset: the next frame draws every cell
  std::vector<Cell> cells;  // row-major, grid.columns x grid.rows
  CellColour foreground = kUnknownColour, background = kUnknownColour;
  int cursorRow = -1, cursorColumn = -1;  // -1: unknown
  AreaSampling sampling;
  // Indexed mode: the terminal's palette as loaded, valid once entriesLoaded.
  std::array<Rgb8, 256> entries{};
  bool entriesLoaded = false;
};
