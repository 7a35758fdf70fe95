#include "displays/terminal/cell_encoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "adapter/monitor_fit.h"

namespace {

constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

int Square(int value) { return value * value; }

int Distance(Rgb8 a, int red, int green, int blue) {
  return Square(a.red - red) + Square(a.green - green) + Square(a.blue - blue);
}

// The cube level nearest to an 8-bit intensity.
int NearestCubeLevel(int value) {
  if (value < 48) return 0;
  if (value < 115) return 1;
  return (value - 35) / 40;
}

// Source pixels [0, source) spread over output pixels [0, output), each output pixel the
// area-weighted mean of the source pixels it covers (exact in units of 1/output).
AxisWeights MakeAxisWeights(int source, int output) {
  AxisWeights axis;
  axis.offset.push_back(0);
  for (int i = 0; i < output; ++i) {
    const int64_t low = int64_t{i} * source, high = int64_t{i + 1} * source;
    const int first = static_cast<int>(low / output);
    axis.first.push_back(first);
    for (int s = first; int64_t{s} * output < high; ++s) {
      const int64_t covered = std::min(high, int64_t{s + 1} * output) - std::max(low, int64_t{s} * output);
      axis.weights.push_back(static_cast<float>(covered) / static_cast<float>(source));
    }
    axis.offset.push_back(static_cast<int>(axis.weights.size()));
  }
  return axis;
}

int Digits(int value) { return value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4; }

// A short control sequence, built in place: a cursor move is at most CUP with two numbers.
struct Sequence {
  char bytes[16];
  int size = 0;

  // CSI n LETTER, with n left out when it is 1.
  void Csi(int n, char letter) {
    bytes[size++] = '\x1b';
    bytes[size++] = '[';
    if (n != 1) Number(n);
    bytes[size++] = letter;
  }
  void Number(int value) { size = static_cast<int>(std::to_chars(bytes + size, bytes + sizeof bytes, value).ptr - bytes); }
  void Repeat(char control, int n) {
    for (int i = 0; i < n; ++i) bytes[size++] = control;
  }
};

// The length of CSI n LETTER.
inline int CsiLength(int n) { return n == 1 ? 3 : 3 + Digits(n); }

// The shortest move along one axis by `by` cells (negative: up or left): CUD/CUU, CUF/CUB,
// or, where controls are allowed, as many LF (down) or BS (left), which take one byte each,
// and RI (ESC M, two) for one row up; neither scrolls, as the cursor never leaves the screen.
void AppendStep(Sequence& to, int by, char forward, char backward, char control, bool controls) {
  if (by == 0) return;
  const int n = std::abs(by);
  if (controls && ((by > 0) == (control == '\n')) && n <= CsiLength(n)) {
    to.Repeat(control, n);
  } else if (controls && control == '\n' && by == -1) {
    to.bytes[to.size++] = '\x1b';
    to.bytes[to.size++] = 'M';
  } else {
    to.Csi(n, by > 0 ? forward : backward);
  }
}

int StepLength(int by, bool down, bool controls) {
  if (by == 0) return 0;
  const int n = std::abs(by);
  const bool control = controls && ((by > 0) == down);  // LF goes down, BS goes left
  if (controls && down && by == -1) return 2;           // RI
  return control ? std::min(n, CsiLength(n)) : CsiLength(n);
}

// CUP to (row, column), with the numbers that are 1 left out.
void AppendPosition(Sequence& to, int row, int column) {
  to.bytes[to.size++] = '\x1b';
  to.bytes[to.size++] = '[';
  if (row != 0 || column != 0) to.Number(row + 1);
  if (column != 0) {
    to.bytes[to.size++] = ';';
    to.Number(column + 1);
  }
  to.bytes[to.size++] = 'H';
}

int PositionLength(int row, int column) {
  return 3 + (row != 0 || column != 0 ? Digits(row + 1) : 0) + (column != 0 ? 1 + Digits(column + 1) : 0);
}

// How the cursor gets from where shadow says it is to (row, column). Indexed mode (controls)
// may also combine a vertical and a horizontal move and use LF and BS (output processing is
// off, so LF only moves down); the other modes use one of CUP, CUF/CUB/CHA on the row,
// CUD/CUU in the column.
enum class MoveKind { None, Position, Column, Steps };

MoveKind BestMove(const TerminalShadow& shadow, int row, int column, bool controls, int& length) {
  const int fromRow = shadow.cursorRow, fromColumn = shadow.cursorColumn;
  length = 0;
  if (fromRow == row && fromColumn == column) return MoveKind::None;
  MoveKind best = MoveKind::Position;
  length = PositionLength(row, column);
  const auto consider = [&](MoveKind kind, int bytes) {
    if (bytes < length) best = kind, length = bytes;
  };
  const bool rowKnown = fromRow >= 0, columnKnown = fromColumn >= 0;
  if (rowKnown && columnKnown && (controls || fromRow == row || fromColumn == column)) {
    consider(MoveKind::Steps,
             StepLength(row - fromRow, true, controls) + StepLength(column - fromColumn, false, controls));
  }
  if (rowKnown && (fromRow == row || controls)) {
    consider(MoveKind::Column, StepLength(row - fromRow, true, controls) + CsiLength(column + 1));
  }
  return best;
}

// The bytes of a move by -kSteps < d < kSteps cells down (LF, RI or CUD/CUU) and left or right (BS
// or CUF/CUB), looked up: the ordering of indexed cells weighs many moves.
constexpr int kSteps = 1024;
struct StepLengths {
  std::array<uint8_t, 2 * kSteps> down, across, number;  // number: the digits of d + 1, for CUP and CHA
};

constexpr StepLengths MakeStepLengths() {
  StepLengths table{};
  for (int d = -kSteps + 1; d < kSteps; ++d) {
    const int n = d < 0 ? -d : d;
    const int csi = n == 1 ? 3 : 3 + (n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4);
    table.down[d + kSteps] = static_cast<uint8_t>(d == 0 ? 0 : d > 0 ? std::min(n, csi) : d == -1 ? 2 : csi);
    table.across[d + kSteps] = static_cast<uint8_t>(d == 0 ? 0 : d < 0 ? std::min(n, csi) : csi);
    table.number[d + kSteps] = static_cast<uint8_t>(d + 1 < 10 ? 1 : d + 1 < 100 ? 2 : d + 1 < 1000 ? 3 : 4);
  }
  return table;
}

constexpr StepLengths kStepLengths = MakeStepLengths();

// The length of BestMove's move with controls, for weighing many cells.
inline int ControlMoveLength(const TerminalShadow& shadow, int row, int column) {
  if (shadow.cursorRow < 0 || shadow.cursorColumn < 0 || row >= kSteps - 1 || column >= kSteps - 1) {
    int length;
    BestMove(shadow, row, column, true, length);
    return length;
  }
  const int position = 3 + (row != 0 || column != 0 ? kStepLengths.number[row + kSteps] : 0) +
                       (column != 0 ? 1 + kStepLengths.number[column + kSteps] : 0);
  const int vertical = kStepLengths.down[row - shadow.cursorRow + kSteps];
  const int horizontal = kStepLengths.across[column - shadow.cursorColumn + kSteps];
  const int toColumn = column == 0 ? 3 : 3 + kStepLengths.number[column + kSteps];  // CHA
  return std::min({position, vertical + horizontal, vertical + toColumn});
}

// Moves the cursor from where shadow says it is to (row, column), in the fewest bytes.
void AppendMove(std::string& out, TerminalShadow& shadow, int row, int column, bool controls) {
  int length;
  const MoveKind kind = BestMove(shadow, row, column, controls, length);
  Sequence move;
  if (kind == MoveKind::Position) {
    AppendPosition(move, row, column);
  } else if (kind != MoveKind::None) {
    AppendStep(move, row - shadow.cursorRow, 'B', 'A', '\n', controls);
    if (kind == MoveKind::Column) {
      move.Csi(column + 1, 'G');
    } else {
      AppendStep(move, column - shadow.cursorColumn, 'C', 'D', '\b', controls);
    }
  }
  out.append(move.bytes, static_cast<size_t>(move.size));
  shadow.cursorRow = row;
  shadow.cursorColumn = column;
}

// The decimal digits of 0-255, looked up: colour codes are most of a frame's bytes.
struct Decimals {
  char digits[256][3];
  uint8_t length[256];
};

constexpr Decimals MakeDecimals() {
  Decimals table{};
  for (int i = 0; i < 256; ++i) {
    const int hundreds = i / 100, tens = i / 10 % 10;
    int n = 0;
    if (hundreds > 0) table.digits[i][n++] = static_cast<char>('0' + hundreds);
    if (i >= 10) table.digits[i][n++] = static_cast<char>('0' + tens);
    table.digits[i][n++] = static_cast<char>('0' + i % 10);
    table.length[i] = static_cast<uint8_t>(n);
  }
  return table;
}

constexpr Decimals kDecimals = MakeDecimals();

// Writes the decimal digits of 0-255 at `to` (room for three); returns their end.
char* PutByte(char* to, uint32_t value) {
  std::memcpy(to, kDecimals.digits[value], 3);
  return to + kDecimals.length[value];
}

// A pen colour as SGR parameters: 38;5;N / 48;5;N, 30-37 / 40-47 and 90-97 / 100-107 for
// indices 0-15 (the same palette entries, fewer bytes), 38;2;R;G;B / 48;2;R;G;B in 24-bit mode.
char* PutColor(char* to, CellColor color, ColorMode mode, bool foreground) {
  if (mode != ColorMode::TrueColor && color < 16) {
    if (color >= 8 && !foreground) *to++ = '1';
    *to++ = color < 8 ? (foreground ? '3' : '4') : (foreground ? '9' : '0');
    *to++ = static_cast<char>('0' + color % 8);
    return to;
  }
  std::memcpy(to, foreground ? "38;" : "48;", 3);
  to += 3;
  if (mode != ColorMode::TrueColor && color != kTrueBlack) {
    std::memcpy(to, "5;", 2);
    return PutByte(to + 2, color);
  }
  if (color == kTrueBlack) color = 0;
  std::memcpy(to, "2;", 2);
  to = PutByte(to + 2, color >> 16);
  *to++ = ';';
  to = PutByte(to, (color >> 8) & 0xFF);
  *to++ = ';';
  return PutByte(to, color & 0xFF);
}

// The number of bytes PutColor writes.
int ColorLength(CellColor color, ColorMode mode, bool foreground) {
  if (mode != ColorMode::TrueColor && color < 16) return color >= 8 && !foreground ? 3 : 2;
  if (mode != ColorMode::TrueColor && color != kTrueBlack) return 5 + kDecimals.length[color];
  if (color == kTrueBlack) color = 0;
  return 7 + kDecimals.length[color >> 16] + kDecimals.length[(color >> 8) & 0xFF] + kDecimals.length[color & 0xFF];
}

// How a cell is drawn: the pen colours it needs (kUnknownColor: either will do) and its glyph.
struct Stroke {
  CellColor foreground, background;
  const char* glyph;
  int glyphLength;
};

// The stroke with the fewest pen changes from the pen shadow holds.
Stroke ChooseStroke(const TerminalShadow& shadow, CellStyle style, Cell cell) {
  const auto changes = [&](CellColor foreground, CellColor background) {
    return (foreground != shadow.foreground) + (background != shadow.background);
  };
  if (cell.upper == cell.lower) {
    if (style.halfBlocks && shadow.background != cell.upper && shadow.foreground == cell.upper) {
      return {kUnknownColor, kUnknownColor, "\u2588", 3};  // full block
    }
    return {kUnknownColor, cell.upper, " ", 1};
  }
  if (changes(cell.lower, cell.upper) < changes(cell.upper, cell.lower)) {
    return {cell.lower, cell.upper, "\u2584", 3};  // lower half block
  }
  return {cell.upper, cell.lower, "\u2580", 3};  // upper half block
}

// Sets the pen to the colours given (kUnknownColor: either will do), in one SGR sequence.
void AppendPen(std::string& out, TerminalShadow& shadow, ColorMode mode, CellColor foreground, CellColor background) {
  const bool setForeground = foreground != kUnknownColor && foreground != shadow.foreground;
  const bool setBackground = background != kUnknownColor && background != shadow.background;
  if (!setForeground && !setBackground) return;
  char sgr[48] = "\x1b[";  // at most CSI 38;2;255;255;255;48;2;255;255;255m
  char* end = sgr + 2;
  if (setForeground) end = PutColor(end, foreground, mode, true);
  if (setForeground && setBackground) *end++ = ';';
  if (setBackground) end = PutColor(end, background, mode, false);
  *end++ = 'm';
  out.append(sgr, end);
  if (setForeground) shadow.foreground = foreground;
  if (setBackground) shadow.background = background;
}

// Draws one cell at the cursor with the fewest pen changes.
void AppendCell(std::string& out, TerminalShadow& shadow, CellStyle style, Cell cell) {
  const Stroke stroke = ChooseStroke(shadow, style, cell);
  AppendPen(out, shadow, style.colors, stroke.foreground, stroke.background);
  out.append(stroke.glyph, static_cast<size_t>(stroke.glyphLength));
}

// Two lower-case hex digits of 0-255 at `to`; returns their end.
char* PutHex(char* to, uint8_t value) {
  constexpr char kDigits[] = "0123456789abcdef";
  *to++ = kDigits[value >> 4];
  *to++ = kDigits[value & 15];
  return to;
}

// Loads the terminal's palette entries that differ from the DAC's (all of them after Reset)
// in one OSC 4, each as rgb:RR/GG/BB of its 8-bit value.
void AppendPaletteChanges(const Picture& picture, TerminalShadow& shadow, std::string& out) {
  const size_t start = out.size();
  out += "\x1b]4";
  for (int i = 0; i < 256; ++i) {
    const Rgb8 color = picture.palette[i];
    if (shadow.entriesLoaded && shadow.entries[i] == color) continue;
    char entry[24] = ";";  // ;255;rgb:ff/ff/ff
    char* end = PutByte(entry + 1, static_cast<uint32_t>(i));
    std::memcpy(end, ";rgb:", 5);
    end = PutHex(end + 5, color.red);
    *end++ = '/';
    end = PutHex(end, color.green);
    *end++ = '/';
    end = PutHex(end, color.blue);
    out.append(entry, end);
  }
  if (out.size() == start + 3) {
    out.resize(start);
  } else {
    out += "\x1b\\";
  }
  shadow.entries = picture.palette;
  shadow.entriesLoaded = true;
}

// Indexed mode: whether two cell colours look the same with the palette loaded.
bool SameColour(CellColor a, CellColor b, const std::array<Rgb8, 256>& palette) {
  if (a == b) return a != kUnknownColor;
  if (a == kUnknownColor || b == kUnknownColor) return false;
  const Rgb8 black{0, 0, 0};
  return (a == kTrueBlack ? black : palette[a]) == (b == kTrueBlack ? black : palette[b]);
}

// Whether two cells look the same. A cell whose pixels moved to another index of the same
// colour is left as it is, so a brush that raises indices through a ramp of repeated colours
// sends only the cells whose colour changed.
bool SameColours(Cell shown, Cell target, const std::array<Rgb8, 256>& palette) {
  return SameColour(shown.upper, target.upper, palette) && SameColour(shown.lower, target.lower, palette);
}

// Indexed mode: a half whose colour the pen already has takes the pen's index, so the cell
// needs no pen change for it (trails' ramp repeats colours). A later palette change that
// parts the two indices draws the cell again (SameColours).
Cell SharePen(Cell target, const TerminalShadow& shadow, const std::array<Rgb8, 256>& palette) {
  for (CellColor* half : {&target.upper, &target.lower}) {
    if (SameColour(*half, shadow.foreground, palette)) {
      *half = shadow.foreground;
    } else if (SameColour(*half, shadow.background, palette)) {
      *half = shadow.background;
    }
  }
  return target;
}

// A cell to draw and where.
struct CellAt {
  int row, column;
  Cell target;
};

// Moves to the cell and draws it; the shadow records it.
void DrawCell(std::string& out, TerminalShadow& shadow, CellStyle style, CellAt cell) {
  AppendMove(out, shadow, cell.row, cell.column, style.colors == ColorMode::Indexed);
  AppendCell(out, shadow, style, cell.target);
  shadow.cells[static_cast<size_t>(cell.row) * shadow.grid.columns + cell.column] = cell.target;
  // Autowrap is off: at the last column the cursor stays, or wraps on terminals that ignore that.
  shadow.cursorColumn = cell.column + 1 < shadow.grid.columns ? cell.column + 1 : -1;
  if (shadow.cursorColumn < 0) shadow.cursorRow = -1;
}

// Indexed mode: the colours a frame's cells can show, numbered: entries of one colour share a
// number (the first such entry's index), black around the picture is kBlack, no colour kNone.
class ColourNumbers {
 public:
  static constexpr int kBlack = 256, kNone = 257, kCount = 258;
  explicit ColourNumbers(const std::array<Rgb8, 256>& palette) : palette_(palette) {
    slots_.fill(-1);
    for (int i = 0; i < 256; ++i) {
      int16_t& slot = Slot(palette[i]);
      if (slot < 0) slot = static_cast<int16_t>(i);
      numbers_[i] = slot;
    }
    const int16_t black = Slot({0, 0, 0});
    black_ = black >= 0 ? black : kBlack;
  }
  int operator()(CellColor color) const {
    if (color == kUnknownColor) return kNone;
    if (color == kTrueBlack) return black_;
    return numbers_[color];
  }

 private:
  // The colour's place in an open-addressing table twice as large as the palette.
  int16_t& Slot(Rgb8 c) {
    const uint32_t rgb = uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
    uint32_t slot = (rgb * 2654435761u) >> 23;
    while (slots_[slot] >= 0 && !(palette_[slots_[slot]] == c)) slot = (slot + 1) & 511;
    return slots_[slot];
  }

  const std::array<Rgb8, 256>& palette_;
  std::array<int16_t, 512> slots_;
  std::array<int16_t, 256> numbers_;
  int black_;
};

// More cells than this are drawn in reading order: ordering pays on a brush's few cells, and a
// whole picture redrawn has long runs anyway.
constexpr size_t kOrderedCells = 1024;
// How many cells each way along the list of cells with a pen colour the search looks at.
constexpr int kNearest = 2;

// Indexed mode: draws the cells, in an order that saves bytes. In a frame without a palette
// change, a half whose colour the pen already has takes the pen's index (trails' ramp repeats
// colours), and each next cell is the one that costs the fewest bytes to move to and set the
// pen for, among the cell after the cursor, the first left in reading order, and the cells
// nearest the last one drawn that share one of its colours (a move is often shorter than a pen
// change). Not while the palette changes: there a shared index would soon need the cell again,
// and most of the picture is drawn.
void DrawIndexed(std::vector<CellAt>& cells, const Picture& picture, CellStyle style, TerminalShadow& shadow,
                 std::string& out) {
  const auto& palette = picture.palette;
  if (picture.paletteChanged || cells.size() > kOrderedCells) {
    for (CellAt& cell : cells) {
      if (!picture.paletteChanged) cell.target = SharePen(cell.target, shadow, palette);
      DrawCell(out, shadow, style, cell);
    }
    return;
  }
  const ColourNumbers number(palette);
  const int n = static_cast<int>(cells.size());
  // Per cell: its colours' numbers and the bytes of the SGR parameters that set each.
  struct Colours {
    int upper, lower, upperLength, lowerLength;
  };
  std::vector<Colours> colours(cells.size());
  // The cells of each colour in reading order, linked through node 2i (cell i's upper half) and
  // 2i + 1 (its lower half, if of another colour); a cell drawn is taken out.
  struct Link {
    int previous = -1, next = -1;
  };
  std::vector<Link> links(2 * cells.size());
  std::array<int, ColourNumbers::kCount> tail;
  tail.fill(-1);
  const auto append = [&](int node, int colour) {
    if (tail[colour] >= 0) links[tail[colour]].next = node, links[node].previous = tail[colour];
    tail[colour] = node;
  };
  for (int i = 0; i < n; ++i) {
    const Cell t = cells[i].target;
    Colours& c = colours[i];
    c = {number(t.upper), number(t.lower), ColorLength(t.upper, style.colors, true), ColorLength(t.lower, style.colors, true)};
    append(2 * i, c.upper);
    if (c.lower != c.upper) append(2 * i + 1, c.lower);
  }
  const auto remove = [&](int node) {
    Link& link = links[node];
    if (link.previous >= 0) links[link.previous].next = link.next;
    if (link.next >= 0) links[link.next].previous = link.previous;
    const Link around = link;
    link = {};
    return around;
  };
  std::vector<uint8_t> drawn(cells.size(), 0);
  int firstLeft = 0, last = -1;
  Link sameUpper, sameLower;  // the nodes of the last cell's colours around it
  for (int count = 0; count < n; ++count) {
    const int foreground = number(shadow.foreground), background = number(shadow.background);
    int choice = -1, cost = 0;
    // Takes the cell if moving there and setting the pen for it costs fewer bytes than the best
    // so far. A colour the pen lacks costs about its SGR parameters. False when the move alone
    // costs as much: cells further along a list are rarely nearer.
    const auto consider = [&](int i) {
      if (drawn[i]) return true;
      const CellAt& cell = cells[i];
      int length = ControlMoveLength(shadow, cell.row, cell.column);
      if (choice >= 0 && length >= cost) return false;
      const Colours& c = colours[i];
      const bool upperShown = c.upper == foreground || c.upper == background;
      const bool lowerShown = c.lower == foreground || c.lower == background;
      if (c.upper == c.lower) {
        length += upperShown ? 0 : 3 + c.upperLength;
      } else if (!upperShown || !lowerShown) {
        length += upperShown ? 3 + c.lowerLength : lowerShown ? 3 + c.upperLength : 4 + c.upperLength + c.lowerLength;
      }
      if (choice < 0 || length < cost) choice = i, cost = length;
      return true;
    };
    const auto walk = [&](Link around) {
      for (int node = around.previous, k = 0; node >= 0 && k < kNearest && cost > 0; node = links[node].previous, ++k) {
        if (!consider(node / 2)) break;
      }
      for (int node = around.next, k = 0; node >= 0 && k < kNearest && cost > 0; node = links[node].next, ++k) {
        if (!consider(node / 2)) break;
      }
    };
    while (drawn[firstLeft]) ++firstLeft;
    if (last >= 0 && last + 1 < n) consider(last + 1);
    consider(firstLeft);
    walk(sameUpper);
    walk(sameLower);
    CellAt& cell = cells[choice];
    cell.target = SharePen(cell.target, shadow, palette);
    DrawCell(out, shadow, style, cell);
    drawn[choice] = 1;
    last = choice;
    sameUpper = remove(2 * choice);
    sameLower = remove(2 * choice + 1);
  }
}

// Every 8-bit intensity as itself: the levels of a picture whose palette can take any.
constexpr std::array<uint8_t, 256> MakeEveryLevel() {
  std::array<uint8_t, 256> levels{};
  for (int value = 0; value < 256; ++value) levels[value] = static_cast<uint8_t>(value);
  return levels;
}

constexpr std::array<uint8_t, 256> kEveryLevel = MakeEveryLevel();

// In 24-bit mode a mean is rounded to the nearest level the picture's palette can take:
// averaging makes colours between them, and a change by less than a level is not worth
// sending. The 256-colour mapping is coarser than that, so it takes the mean as it is.
CellColor ToCellColor(const float* rgb, ColorMode mode, const std::array<uint8_t, 256>& nearestLevel) {
  const auto channel = [&](int i) { return static_cast<uint8_t>(std::min(255.0f, rgb[i] + 0.5f)); };
  if (mode == ColorMode::Palette256) return NearestPaletteColor({channel(0), channel(1), channel(2)});
  return CellColor{nearestLevel[channel(0)]} << 16 | CellColor{nearestLevel[channel(1)]} << 8 |
         nearestLevel[channel(2)];
}

// Output pixels [first, last) of output row `row`, three floats each, from the picture.
void SampleRow(const TerminalShadow& shadow, const uint8_t* pixels, const std::array<float, 768>& palette, int row,
               int first, int last, float* rgb) {
  std::fill(rgb, rgb + 3 * (last - first), 0.0f);
  const AxisWeights& down = shadow.down;
  const AxisWeights& across = shadow.across;
  for (int k = down.offset[row]; k < down.offset[row + 1]; ++k) {
    const float rowWeight = down.weights[k];
    const uint8_t* source = pixels + (down.first[row] + k - down.offset[row]) * kScreenWidth;
    for (int x = first; x < last; ++x) {
      float red = 0, green = 0, blue = 0;
      const uint8_t* from = source + across.first[x];
      for (int j = across.offset[x]; j < across.offset[x + 1]; ++j) {
        const float* entry = &palette[3 * *from++];
        const float weight = across.weights[j];
        red += weight * entry[0];
        green += weight * entry[1];
        blue += weight * entry[2];
      }
      float* into = rgb + 3 * (x - first);
      into[0] += rowWeight * red;
      into[1] += rowWeight * green;
      into[2] += rowWeight * blue;
    }
  }
}

}  // namespace

uint8_t NearestPaletteColor(Rgb8 color) {
  const int red = NearestCubeLevel(color.red), green = NearestCubeLevel(color.green),
            blue = NearestCubeLevel(color.blue);
  const int cubeDistance = Distance(color, kCubeLevels[red], kCubeLevels[green], kCubeLevels[blue]);
  const int mean = (color.red + color.green + color.blue) / 3;
  const int grey = std::clamp((mean - 3) / 10, 0, 23);
  int greyDistance = Distance(color, 8 + 10 * grey, 8 + 10 * grey, 8 + 10 * grey);
  int bestGrey = grey;
  if (grey < 23) {
    const int next = 8 + 10 * (grey + 1);
    if (const int d = Distance(color, next, next, next); d < greyDistance) greyDistance = d, bestGrey = grey + 1;
  }
  if (greyDistance < cubeDistance) return static_cast<uint8_t>(232 + bestGrey);
  return static_cast<uint8_t>(16 + 36 * red + 6 * green + blue);
}

void TerminalShadow::Reset(CellGrid size) {
  grid = {std::max(0, size.columns), std::max(0, size.rows)};
  const Rect fit = FitFourByThreeCells(grid.columns, grid.rows);
  area = {fit.x, fit.y, fit.width, fit.height};
  drawn = false;
  cells.assign(static_cast<size_t>(grid.columns) * grid.rows, Cell{});
  foreground = background = kUnknownColor;
  cursorRow = cursorColumn = -1;
  across = MakeAxisWeights(kScreenWidth, area.columns);
  down = MakeAxisWeights(kScreenHeight, 2 * area.rows);
  nearestColumn.resize(static_cast<size_t>(area.columns));
  for (int x = 0; x < area.columns; ++x) nearestColumn[x] = (2 * x + 1) * kScreenWidth / (2 * area.columns);
  nearestRow.resize(static_cast<size_t>(2 * area.rows));
  for (int y = 0; y < 2 * area.rows; ++y) nearestRow[y] = (2 * y + 1) * kScreenHeight / (4 * area.rows);
  entriesLoaded = false;
}

void EncodeFrame(const Picture& picture, CellStyle style, TerminalShadow& shadow, std::string& out) {
  const CellArea& area = shadow.area;
  const bool indexed = style.colors == ColorMode::Indexed;
  // The cells to recompute: all of them at first, the picture on a palette change, else
  // those that the changed pixels touch.
  int top = 0, bottom = shadow.grid.rows, left = 0, right = shadow.grid.columns;
  if (shadow.drawn && picture.paletteChanged) {
    top = area.top, bottom = area.top + area.rows, left = area.left, right = area.left + area.columns;
  } else if (shadow.drawn) {
    const Rect& changed = picture.changedPixels;
    if (changed.Empty() && !indexed) return;
    left = area.left + changed.x * area.columns / kScreenWidth;
    right = area.left + ((changed.x + changed.width) * area.columns + kScreenWidth - 1) / kScreenWidth;
    const int firstRow = changed.y * 2 * area.rows / kScreenHeight;
    const int lastRow = ((changed.y + changed.height) * 2 * area.rows + kScreenHeight - 1) / kScreenHeight;
    top = area.top + firstRow / 2;
    bottom = area.top + (lastRow + 1) / 2;
    if (changed.Empty()) bottom = top;
  }
  shadow.drawn = true;

  std::array<float, 768> palette;
  for (int i = 0; i < 256 && !indexed; ++i) {
    palette[3 * i] = picture.palette[i].red;
    palette[3 * i + 1] = picture.palette[i].green;
    palette[3 * i + 2] = picture.palette[i].blue;
  }
  const CellColor black = indexed                                ? kTrueBlack
                          : style.colors == ColorMode::Palette256 ? NearestPaletteColor({0, 0, 0})
                                                                  : 0;
  const std::array<uint8_t, 256>& nearestLevel = picture.nearestLevel != nullptr ? *picture.nearestLevel : kEveryLevel;
  const int pictureLeft = std::max(left, area.left), pictureRight = std::min(right, area.left + area.columns);
  std::vector<float> upper(indexed ? 0 : 3 * std::max(0, pictureRight - pictureLeft)), lower(upper.size());
  std::vector<CellAt> pending;  // Indexed: the cells to draw, in reading order
  const size_t start = out.size();
  out += "\x1b[?2026h";
  const size_t marked = out.size();
  if (indexed) AppendPaletteChanges(picture, shadow, out);

  for (int row = top; row < bottom; ++row) {
    const bool inPicture = row >= area.top && row < area.top + area.rows && pictureLeft < pictureRight;
    // Indexed: the nearest pixel of each half; without half blocks, the upper half's for the cell.
    const uint8_t* nearestAbove = nullptr;
    const uint8_t* nearestBelow = nullptr;
    if (inPicture && indexed) {
      const int pixelRow = 2 * (row - area.top);
      nearestAbove = picture.pixels + shadow.nearestRow[pixelRow] * kScreenWidth;
      nearestBelow = style.halfBlocks ? picture.pixels + shadow.nearestRow[pixelRow + 1] * kScreenWidth : nearestAbove;
    } else if (inPicture) {
      const int pixelRow = 2 * (row - area.top);
      SampleRow(shadow, picture.pixels, palette, pixelRow, pictureLeft - area.left, pictureRight - area.left,
                upper.data());
      SampleRow(shadow, picture.pixels, palette, pixelRow + 1, pictureLeft - area.left, pictureRight - area.left,
                lower.data());
    }
    for (int column = left; column < right; ++column) {
      Cell target{black, black};
      if (nearestAbove != nullptr && column >= pictureLeft && column < pictureRight) {
        const int x = shadow.nearestColumn[column - area.left];
        target = {nearestAbove[x], nearestBelow[x]};
      } else if (inPicture && column >= pictureLeft && column < pictureRight) {
        float* above = &upper[3 * (column - pictureLeft)];
        float* below = &lower[3 * (column - pictureLeft)];
        if (!style.halfBlocks) {
          for (int i = 0; i < 3; ++i) above[i] = below[i] = (above[i] + below[i]) / 2;
        }
        target = {ToCellColor(above, style.colors, nearestLevel), ToCellColor(below, style.colors, nearestLevel)};
      }
      const Cell& shown = shadow.cells[static_cast<size_t>(row) * shadow.grid.columns + column];
      if (shown == target || (indexed && SameColours(shown, target, picture.palette))) continue;
      if (indexed) {
        pending.push_back({row, column, target});
      } else {
        DrawCell(out, shadow, style, {row, column, target});
      }
    }
  }
  if (indexed) DrawIndexed(pending, picture, style, shadow, out);
  if (out.size() == marked) {
    out.resize(start);
  } else {
    out += "\x1b[?2026l";
  }
}
