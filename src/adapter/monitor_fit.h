// Where each kind of display puts the 320 x 200 picture so that it looks as it did on a 4:3
// monitor (whose pixels are taller than wide); each display's rule is here, beside the others.
#pragma once

#include "adapter/backend.h"

// A window: the largest 4:3 rectangle centred in a width x height area of square pixels
// (black bars fill the rest), its other side rounded to the nearest pixel (halves up), at
// least 1; empty for an empty area.
Rect FitFourByThree(int width, int height);

// A terminal: the largest 4:3 area centred in a grid of columns x rows cells (x, y, width and
// height in cells). The cells' shape is the grid's size in pixels where the terminal reports it
// (pixelWidth x pixelHeight), else one pixel wide and two tall. The columns are as many as fit,
// rounded down, and the rows those columns' 4:3 height, rounded to the nearest (halves up):
// with 1:2 cells, the columns at most 8/3 of the rows and the rows 3/8 of the columns.
// Not the window's rule on the cells' pixels: a cell is whole, and the columns round down
// where the window rounds to the nearest (200 x 61 cells: 162 columns here, 163 pixels there).
Rect FitFourByThreeCells(int columns, int rows, int pixelWidth = 0, int pixelHeight = 0);

// A recording: the picture's 320 columns as they are and its 200 rows stretched to 4:3, every
// 5 rows shown as 6. Exact (320 x 3/4 = 240), so no rounding of the size: each recording row
// repeats one picture row.
constexpr int kRecordingHeight = kScreenWidth * 3 / 4;
static_assert(kRecordingHeight * 4 == kScreenWidth * 3 && kRecordingHeight * 5 == kScreenHeight * 6);

// The picture row that recording row `row` (0-239) repeats.
constexpr int SourceRow(int row) { return row * kScreenHeight / kRecordingHeight; }

// The first recording row that repeats picture row `row` (0-200; 200 gives the height).
constexpr int FirstRecordingRow(int row) { return (row * kRecordingHeight + kScreenHeight - 1) / kScreenHeight; }
