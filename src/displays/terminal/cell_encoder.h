// Pictures as the bytes that draw them on a colour terminal: two pixels a cell, one above the
// other, as a half block in two colours (or one colour a cell), sending only the cells that change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "adapter/backend.h"

// TrueColor and Palette256 draw each half-cell as the mean colour of the pixels it covers;
// Indexed draws the nearest pixel's palette index and loads the terminal's palette from the DAC.
enum class ColorMode { TrueColor, Palette256, Indexed };

// How cells are drawn.
struct CellStyle {
  ColorMode colors = ColorMode::TrueColor;
  bool halfBlocks = true;  // false: one colour a cell, drawn as a coloured space (no UTF-8)
};

// The terminal's size in character cells.
struct CellGrid {
  int columns = 0, rows = 0;
  bool operator==(const CellGrid&) const = default;
};

// The cells the picture covers.
struct CellArea {
  int left = 0, top = 0, columns = 0, rows = 0;
  bool operator==(const CellArea&) const = default;
};

// The nearest colour of the 256-colour palette's 6x6x6 cube (16-231) and grey ramp (232-255).
uint8_t NearestPaletteColor(Rgb8 color);

// A cell colour as the terminal is told it: 0xRRGGBB in 24-bit mode, else a palette index.
using CellColor = uint32_t;
constexpr CellColor kUnknownColor = 0xFFFFFFFF;
// Indexed mode's black around the picture, sent as 24-bit black: every palette entry is the DAC's.
constexpr CellColor kTrueBlack = 0x1000000;

struct Cell {
  CellColor upper = kUnknownColor, lower = kUnknownColor;
  bool operator==(const Cell&) const = default;
};

// One axis of the area-averaging: which source pixels make each output pixel, and how much.
struct AxisWeights {
  std::vector<int> first;      // per output pixel, its first source pixel
  std::vector<int> offset;     // per output pixel, where its weights start in weights (one more at the end)
  std::vector<float> weights;  // the share of each source pixel, summing to 1 per output pixel
};

// What the terminal shows, as far as the encoder has drawn it: the cells the next frame is
// compared with, the pen colours, the cursor and the loaded palette; and how the picture's
// area (FitFourByThreeCells) samples the pixels.
struct TerminalShadow {
  // Forgets what is shown (start, resize, resume): the next frame draws every cell.
  void Reset(CellGrid size);

  CellGrid grid;
  CellArea area;
  bool drawn = false;       // false after Reset: the next frame draws every cell
  std::vector<Cell> cells;  // row-major, grid.columns x grid.rows
  CellColor foreground = kUnknownColor, background = kUnknownColor;
  int cursorRow = -1, cursorColumn = -1;  // -1: unknown
  AxisWeights across, down;               // 320 -> area columns, 200 -> twice the area rows
  std::vector<int> nearestColumn, nearestRow;  // the pixel nearest each half-cell's centre (Indexed)
  // Indexed mode: the terminal's palette as loaded, valid once entriesLoaded.
  std::array<Rgb8, 256> entries{};
  bool entriesLoaded = false;
};

// Appends to out the bytes that make the terminal show the picture, given what shadow says it
// shows, and records the result in shadow. The frame is wrapped in synchronized-output marks;
// nothing is appended when no cell (and in Indexed mode no palette entry) changes.
void EncodeFrame(const Picture& picture, CellStyle style, TerminalShadow& shadow, std::string& out);
