/*
 * Picks which changed cell to draw next so that cursor moves and pen changes take few bytes. When
 * ordering applies, the constructor numbers the colours and threads the cells of each colour into
 * a doubly linked list. Next then prices a handful of candidates against the cursor and pen in the
 * shadow, unlinks the cheapest and keeps its list neighbours as candidates for the following call.
 * The shadow must therefore reflect the cell just given before Next is called again.
 */
#include "displays/terminal/drawing_order.h"

#include "displays/terminal/cell_sampling.h"
#include "displays/terminal/escape_sequences.h"

namespace cell_encoding {

ColourNumbers::ColourNumbers(const std::array<Rgb8, 256>& palette, bool byColour) : palette_(palette) {
  slots_.fill(-1);
  for (int i = 0; i < 256; ++i) {
    int16_t& slot = Slot(palette[i]);
    // The first index stays: if entries 3 and 9 have one colour, both are numbered 3 by colour.
    if (slot < 0) slot = static_cast<int16_t>(i);
    numbers_[i] = byColour ? slot : static_cast<int16_t>(i);
  }
  // Looks up without inserting: -1 means no palette entry is black, so the black around the
  // picture needs a number of its own.
  const int16_t black = Slot({0, 0, 0});
  black_ = black >= 0 ? black : kBlack;
}

// Probes linearly from the product's top nine bits and returns the slot holding c, or the free one
// where it would go. At most 256 colours fill 512 slots, so the loop ends.
int16_t& ColourNumbers::Slot(Rgb8 c) {
  const uint32_t rgb = uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
  uint32_t slot = (rgb * 2654435761u) >> 23;
  while (slots_[slot] >= 0 && !(palette_[slots_[slot]] == c)) slot = (slot + 1) & 511;
  return slots_[slot];
}

DrawingOrder::DrawingOrder(std::vector<CellAt>& cells, const Picture& picture, ColourMode mode)
    : cells_(cells), palette_(picture.palette), sharePen_(!picture.paletteChanged),
      ordered_(!picture.paletteChanged || cells.size() > kManyCells),
      nearest_(cells.size() <= kManyCells ? kNearest : kNearestMany) {
  if (!ordered_) return;
  const ColourNumbers& number = numbers_.emplace(palette_, sharePen_);
  colours_.resize(cells.size());
  links_.resize(2 * cells.size());
  drawn_.assign(cells.size(), 0);
  std::array<int, ColourNumbers::kCount> last;  // each colour's last node so far
  last.fill(-1);
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell t = cells[i].target;
    Colours& c = colours_[i];
    c = {number(t.upper), number(t.lower), ColourLength(t.upper, mode, true), ColourLength(t.lower, mode, true)};
    Append(static_cast<int>(2 * i), last[c.upper]);
    if (c.lower != c.upper) Append(static_cast<int>(2 * i + 1), last[c.lower]);
  }
}

void DrawingOrder::Append(int node, int& last) {
  if (last >= 0) links_[last].next = node, links_[node].previous = last;
  last = node;
}

// Consider and ConsiderNearest are the search's inner loop, run for several cells for each one
// drawn: inlined into TakeCheapest, where the choice stays in registers.
[[gnu::always_inline]] inline bool DrawingOrder::Consider(int i, const From& from, Choice& choice) const {
  if (drawn_[i]) return true;
  const CellAt& cell = cells_[i];
  int length = ControlMoveLength(from.row, from.column, cell.row, cell.column);
  if (choice.cell >= 0 && length >= choice.cost) return false;
  const Colours& c = colours_[i];
  const bool upperShown = c.upper == from.foreground || c.upper == from.background;
  const bool lowerShown = c.lower == from.foreground || c.lower == from.background;
  if (c.upper == c.lower) {
    length += upperShown ? 0 : PenLength(c.upperLength);
  } else if (!upperShown || !lowerShown) {
    // If only index 20 is missing, its 7 parameter bytes make a 10-byte SGR; two such colours
    // share one of 18.
    length += upperShown   ? PenLength(c.lowerLength)
              : lowerShown ? PenLength(c.upperLength)
                           : PenLength(c.upperLength, c.lowerLength);
  }
  if (choice.cell < 0 || length < choice.cost) choice = {i, length};
  return true;
}

[[gnu::always_inline]] inline void DrawingOrder::ConsiderNearest(Link around, const From& from, Choice& choice) const {
  // Nothing beats a cost of 0, so it ends the walk. An empty choice also costs 0, so TakeCheapest
  // must consider the first cell left beforehand.
  for (int node = around.previous, k = 0; node >= 0 && k < nearest_ && choice.cost > 0;
       node = links_[node].previous, ++k) {
    if (!Consider(node / 2, from, choice)) break;
  }
  for (int node = around.next, k = 0; node >= 0 && k < nearest_ && choice.cost > 0; node = links_[node].next, ++k) {
    if (!Consider(node / 2, from, choice)) break;
  }
}

inline DrawingOrder::Link DrawingOrder::Remove(int node) {
  Link& link = links_[node];
  if (link.previous >= 0) links_[link.previous].next = link.next;
  if (link.next >= 0) links_[link.next].previous = link.previous;
  // Copied before the reset. A lower half that was never appended has no links, so its removal
  // changes nothing and returns an empty Link.
  const Link around = link;
  link = {};
  return around;
}

const CellAt* DrawingOrder::Next(const TerminalShadow& shadow) {
  if (given_ == cells_.size()) return nullptr;
  CellAt& cell = cells_[ordered_ ? static_cast<size_t>(TakeCheapest(shadow)) : given_];
  ++given_;
  if (sharePen_) cell.target = SharePen(cell.target, shadow.foreground, shadow.background, palette_);
  return &cell;
}

int DrawingOrder::TakeCheapest(const TerminalShadow& shadow) {
  const From from{shadow.cursorRow, shadow.cursorColumn, (*numbers_)(shadow.foreground),
                  (*numbers_)(shadow.background)};
  Choice choice;
  while (drawn_[firstLeft_]) ++firstLeft_;
  // On equal cost the earlier candidate stays, so the following cell wins ties.
  if (last_ >= 0 && last_ + 1 < static_cast<int>(cells_.size())) Consider(last_ + 1, from, choice);
  Consider(firstLeft_, from, choice);
  ConsiderNearest(sameUpper_, from, choice);
  ConsiderNearest(sameLower_, from, choice);
  drawn_[choice.cell] = 1;
  last_ = choice.cell;
  sameUpper_ = Remove(2 * choice.cell);
  sameLower_ = Remove(2 * choice.cell + 1);
  return choice.cell;
}

}  // namespace cell_encoding
