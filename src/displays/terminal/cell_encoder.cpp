#include "displays/terminal/cell_encoder.h"

#include <algorithm>

#include "displays/terminal/drawing_order.h"
#include "displays/terminal/escape_sequences.h"
#include "displays/terminal/palette_query.h"

namespace {

using cell_encoding::CellAt;
using cell_encoding::Glyph;

// Moves the cursor from where shadow says it is to (row, column), in the fewest bytes.
void AppendMove(std::string& out, TerminalShadow& shadow, int row, int column, bool controls) {
  const cell_encoding::Move move =
      cell_encoding::ShortestMove(shadow.cursorRow, shadow.cursorColumn, row, column, controls);
  const cell_encoding::Sequence sequence =
      cell_encoding::MoveSequence(move, shadow.cursorRow, shadow.cursorColumn, row, column, controls);
  out.append(sequence.bytes, static_cast<size_t>(sequence.size));
  shadow.cursorRow = row;
  shadow.cursorColumn = column;
}

// How a cell is drawn: the pen colours it needs (kUnknownColour: either will do) and its glyph.
struct Stroke {
  CellColour foreground, background;
  Glyph glyph;
};

// The stroke with the fewest pen changes from the pen shadow holds.
Stroke ChooseStroke(const TerminalShadow& shadow, CellStyle style, Cell cell) {
  const auto changes = [&](CellColour foreground, CellColour background) {
    return (foreground != shadow.foreground) + (background != shadow.background);
  };
  if (cell.upper == cell.lower) {
    if (style.halfBlocks && shadow.background != cell.upper && shadow.foreground == cell.upper) {
      return {kUnknownColour, kUnknownColour, cell_encoding::kFullBlock};
    }
    return {kUnknownColour, cell.upper, cell_encoding::kSpace};
  }
  if (changes(cell.lower, cell.upper) < changes(cell.upper, cell.lower)) {
    return {cell.lower, cell.upper, cell_encoding::kLowerHalf};
  }
  return {cell.upper, cell.lower, cell_encoding::kUpperHalf};
}

// Sets the pen to the colours given (kUnknownColour: either will do), in one SGR sequence.
void AppendPen(std::string& out, TerminalShadow& shadow, ColourMode mode, CellColour foreground, CellColour background) {
  const bool setForeground = foreground != kUnknownColour && foreground != shadow.foreground;
  const bool setBackground = background != kUnknownColour && background != shadow.background;
  if (!setForeground && !setBackground) return;
  const cell_encoding::PenSequence pen(setForeground ? foreground : kUnknownColour,
                                       setBackground ? background : kUnknownColour, mode);
  out.append(pen.bytes, static_cast<size_t>(pen.size));
  if (setForeground) shadow.foreground = foreground;
  if (setBackground) shadow.background = background;
}

// Draws one cell at the cursor with the fewest pen changes.
void AppendCell(std::string& out, TerminalShadow& shadow, CellStyle style, Cell cell) {
  const Stroke stroke = ChooseStroke(shadow, style, cell);
  AppendPen(out, shadow, style.colours, stroke.foreground, stroke.background);
  out.append(stroke.glyph.bytes, static_cast<size_t>(stroke.glyph.length));
}

// Moves to the cell and draws it; the shadow records it.
void DrawCell(std::string& out, TerminalShadow& shadow, CellStyle style, CellAt cell) {
  AppendMove(out, shadow, cell.row, cell.column, style.colours == ColourMode::Indexed);
  AppendCell(out, shadow, style, cell.target);
  shadow.cells[static_cast<size_t>(cell.row) * shadow.grid.columns + cell.column] = cell.target;
  // Autowrap is off: at the last column the cursor stays, or wraps on terminals that ignore that.
  shadow.cursorColumn = cell.column + 1 < shadow.grid.columns ? cell.column + 1 : -1;
  if (shadow.cursorColumn < 0) shadow.cursorRow = -1;
}

// Loads the terminal's palette entries that differ from the DAC's (all of them after Reset),
// kEntriesPerSequence a sequence.
void AppendPaletteChanges(const Picture& picture, TerminalShadow& shadow, std::string& out) {
  int inSequence = 0;
  for (int i = 0; i < 256; ++i) {
    const Rgb8 colour = picture.palette[i];
    if (shadow.entriesLoaded && shadow.entries[i] == colour) continue;
    if (inSequence == kEntriesPerSequence) out += cell_encoding::kEndPalette, inSequence = 0;
    if (inSequence++ == 0) out += cell_encoding::kBeginPalette;
    char entry[24];
    out.append(entry, cell_encoding::PutPaletteEntry(entry, i, colour));
  }
  if (inSequence > 0) out += cell_encoding::kEndPalette;
  shadow.entries = picture.palette;
  shadow.entriesLoaded = true;
}

}  // namespace

void EncodeFrame(const Picture& picture, CellStyle style, TerminalShadow& shadow, std::string& out) {
  const Rect& area = shadow.area;
  const bool indexed = style.colours == ColourMode::Indexed;
  // The cells to recompute: all of them at first, the picture on a palette change, else
  // those that the changed pixels touch.
  int top = 0, bottom = shadow.grid.rows, left = 0, right = shadow.grid.columns;
  if (shadow.drawn && picture.paletteChanged) {
    top = area.y, bottom = area.y + area.height, left = area.x, right = area.x + area.width;
  } else if (shadow.drawn) {
    const Rect& changed = picture.changedPixels;
    if (changed.Empty() && !indexed) return;
    left = area.x + changed.x * area.width / kScreenWidth;
    right = area.x + ((changed.x + changed.width) * area.width + kScreenWidth - 1) / kScreenWidth;
    const int firstRow = changed.y * 2 * area.height / kScreenHeight;
    const int lastRow = ((changed.y + changed.height) * 2 * area.height + kScreenHeight - 1) / kScreenHeight;
    top = area.y + firstRow / 2;
    bottom = area.y + (lastRow + 1) / 2;
    if (changed.Empty()) bottom = top;
  }
  shadow.drawn = true;

  cell_encoding::CellSampler sampler(picture, style, area, shadow.sampling);
  std::vector<Cell> targets(static_cast<size_t>(std::max(0, right - left)));
  std::vector<CellAt> pending;  // Indexed: the cells to draw, in reading order
  const size_t start = out.size();
  out += cell_encoding::kBeginFrame;
  const size_t marked = out.size();
  if (indexed) AppendPaletteChanges(picture, shadow, out);

  for (int row = top; row < bottom; ++row) {
    sampler.SampleRow(row, left, right, targets.data());
    for (int column = left; column < right; ++column) {
      const Cell target = targets[column - left];
      const Cell& shown = shadow.cells[static_cast<size_t>(row) * shadow.grid.columns + column];
      if (shown == target || (indexed && cell_encoding::SameColours(shown, target, picture.palette))) continue;
      if (indexed) {
        pending.push_back({row, column, target});
      } else {
        DrawCell(out, shadow, style, {row, column, target});
      }
    }
  }
  if (indexed) {
    cell_encoding::DrawingOrder order(pending, picture, style.colours);
    while (const CellAt* cell = order.Next(shadow)) DrawCell(out, shadow, style, *cell);
  }
  if (out.size() == marked) {
    out.resize(start);
  } else {
    out += cell_encoding::kEndFrame;
  }
}
