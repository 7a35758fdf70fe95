#include "screen/terminal/cell_encoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "screen/monitor_fit.h"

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

void AppendNumber(std::string& out, int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// CSI n LETTER, with n left out when it is 1.
void AppendCsi(std::string& out, int n, char letter) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += letter;
}

// The shortest sequence that moves the cursor from where shadow says it is to (row, column).
void AppendMove(std::string& out, TerminalShadow& shadow, int row, int column) {
  const int fromRow = shadow.cursorRow, fromColumn = shadow.cursorColumn;
  shadow.cursorRow = row;
  shadow.cursorColumn = column;
  if (fromRow == row && fromColumn == column) return;
  std::string best = "\x1b[";
  if (row != 0 || column != 0) AppendNumber(best, row + 1);
  if (column != 0) {
    best += ';';
    AppendNumber(best, column + 1);
  }
  best += 'H';
  std::string other;
  const auto consider = [&](int n, char letter) {
    other.clear();
    AppendCsi(other, n, letter);
    if (other.size() < best.size()) best = other;
  };
  if (fromRow == row && fromColumn >= 0) {
    if (column > fromColumn) consider(column - fromColumn, 'C');
    if (column < fromColumn) consider(fromColumn - column, 'D');
    consider(column + 1, 'G');
  } else if (fromColumn == column && fromRow >= 0) {
    consider(std::abs(row - fromRow), row > fromRow ? 'B' : 'A');
  }
  out += best;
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

char* PutColor(char* to, CellColor color, ColorMode mode, bool foreground) {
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

int Changes(const TerminalShadow& shadow, CellColor foreground, CellColor background) {
  return (foreground != shadow.foreground) + (background != shadow.background);
}

// Draws one cell at the cursor with the fewest pen changes.
void AppendCell(std::string& out, TerminalShadow& shadow, CellStyle style, Cell cell) {
  const char* glyph;
  if (cell.upper == cell.lower) {
    if (style.halfBlocks && shadow.background != cell.upper && shadow.foreground == cell.upper) {
      glyph = "\u2588";  // full block
    } else {
      AppendPen(out, shadow, style.colors, kUnknownColor, cell.upper);
      glyph = " ";
    }
  } else if (Changes(shadow, cell.lower, cell.upper) < Changes(shadow, cell.upper, cell.lower)) {
    AppendPen(out, shadow, style.colors, cell.lower, cell.upper);
    glyph = "\u2584";  // lower half block
  } else {
    AppendPen(out, shadow, style.colors, cell.upper, cell.lower);
    glyph = "\u2580";  // upper half block
  }
  out += glyph;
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
      Cell& shown = shadow.cells[static_cast<size_t>(row) * shadow.grid.columns + column];
      if (shown == target || (indexed && SameColours(shown, target, picture.palette))) continue;
      // Not while the palette changes: there a shared index would soon need the cell again.
      if (indexed && !picture.paletteChanged) target = SharePen(target, shadow, picture.palette);
      AppendMove(out, shadow, row, column);
      AppendCell(out, shadow, style, target);
      shown = target;
      // Autowrap is off: at the last column the cursor stays, or wraps on terminals that ignore that.
      shadow.cursorColumn = column + 1 < shadow.grid.columns ? column + 1 : -1;
      if (shadow.cursorColumn < 0) shadow.cursorRow = -1;
    }
  }
  if (out.size() == marked) {
    out.resize(start);
  } else {
    out += "\x1b[?2026l";
  }
}
