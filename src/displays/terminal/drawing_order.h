// Indexed mode's order of drawing a frame's changed cells, chosen to save bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "displays/terminal/terminal_shadow.h"

namespace cell_encoding {

// A cell to draw and where.
struct CellAt {
  int row, column;
  Cell target;
};

// Indexed mode: the colours a frame's cells can show, numbered: by colour, entries of one colour
// share a number (the first such entry's index), else each entry is its own; black around the
// picture is kBlack, no colour kNone.
class ColourNumbers {
 public:
  static constexpr int kBlack = 256, kNone = 257, kCount = 258;
  ColourNumbers(const std::array<Rgb8, 256>& palette, bool byColour);
  int operator()(CellColour colour) const {
    if (colour == kUnknownColour) return kNone;
    if (colour == kTrueBlack) return black_;
    return numbers_[colour];
  }

 private:
  // The colour's place in an open-addressing table twice as large as the palette.
  int16_t& Slot(Rgb8 c);

  const std::array<Rgb8, 256>& palette_;
  std::array<int16_t, 512> slots_;
  std::array<int16_t, 256> numbers_;
  int black_;
};

// Indexed mode: the order in which a frame's changed cells are drawn: each next cell is the
// one that costs the fewest bytes to move to and set the pen for, among the cell after the
// last one drawn, the first left in reading order, and the cells nearest the last one drawn
// that share one of its colours (a move is often shorter than a pen change). In a frame
// without a palette change, a half whose colour the pen already has takes the pen's index
// (SharePen); while the palette changes each half keeps its own index, since a shared one
// would soon need the cell again, and up to kManyCells are drawn in reading order (a palette
// change redraws few cells, or a whole picture: the first frame, after a resize or resume).
class DrawingOrder {
 public:
  // How many cells each way along the list of cells with a pen colour the search looks at:
  // kNearest in a frame of up to kManyCells (a brush's few cells), kNearestMany in a larger
  // one (a whole picture, where a wider search finds a cell of the pen's colours more often).
  static constexpr size_t kManyCells = 1024;
  static constexpr int kNearest = 2, kNearestMany = 8;

  // cells: the frame's changed cells in reading order, kept (and their targets updated) by
  // the order while it lasts.
  DrawingOrder(std::vector<CellAt>& cells, const Picture& picture, ColourMode mode);

  // The next cell to draw, from the cursor and pen that shadow holds, with its target as it is
  // to be drawn; null once every cell has been given.
  const CellAt* Next(const TerminalShadow& shadow);

 private:
  // Per cell: its colours' numbers and the bytes of the SGR parameters that set each.
  struct Colours {
    int upper, lower, upperLength, lowerLength;
  };
  // The cells of each colour in reading order, linked through node 2i (cell i's upper half)
  // and 2i + 1 (its lower half, if of another colour); a cell drawn is taken out.
  struct Link {
    int previous = -1, next = -1;
  };
  // Where the cursor is and the numbers of the pen's colours.
  struct From {
    int row, column, foreground, background;
  };
  // The cheapest cell so far and what it costs.
  struct Choice {
    int cell = -1, cost = 0;
  };

  // Takes the cell cheapest to draw next out of the lists, and returns it.
  int TakeCheapest(const TerminalShadow& shadow);
  // Takes cell i as the choice if moving there and setting the pen for it costs fewer bytes
  // than the choice so far. A colour the pen lacks costs its SGR. False when the move alone
  // costs as much: cells further along a list are rarely nearer.
  bool Consider(int i, const From& from, Choice& choice) const;
  // Considers the kNearest cells each way from `around` along one colour's list.
  void ConsiderNearest(Link around, const From& from, Choice& choice) const;
  // Puts a node at the end of the list whose last node is `last`, and makes it the last.
  void Append(int node, int& last);
  // Takes a node out of its list; returns its neighbours.
  Link Remove(int node);

  std::vector<CellAt>& cells_;
  const std::array<Rgb8, 256>& palette_;
  bool sharePen_, ordered_;
  int nearest_;
  size_t given_ = 0;
  std::optional<ColourNumbers> numbers_;  // only when ordered; by colour where halves share the pen
  std::vector<Colours> colours_;
  std::vector<Link> links_;
  std::vector<uint8_t> drawn_;
  int firstLeft_ = 0, last_ = -1;
  Link sameUpper_, sameLower_;  // the nodes of the last cell's colours around it
};

}  // namespace cell_encoding
