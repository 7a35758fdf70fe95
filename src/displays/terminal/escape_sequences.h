// Every byte the cell encoder sends, each sequence beside its length: the fixed sequences, the
// cursor moves, the pen colours (SGR), the glyphs and the palette entries (OSC 4); and the
// table of move lengths the drawing order weighs cells with, filled from the same lengths.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "displays/terminal/cell_sampling.h"

namespace cell_encoding {

// Synchronized output around a frame, so the terminal shows it whole.
constexpr std::string_view kBeginFrame = "\x1b[?2026h", kEndFrame = "\x1b[?2026l";
// OSC 4, which loads palette entries (at most kEntriesPerSequence a sequence), and the ST that ends it.
constexpr std::string_view kBeginPalette = "\x1b]4", kEndPalette = "\x1b\\";

// A cell's glyph in UTF-8.
struct Glyph {
  const char* bytes;
  int length;
};
constexpr Glyph kSpace{" ", 1}, kFullBlock{"\u2588", 3}, kLowerHalf{"\u2584", 3}, kUpperHalf{"\u2580", 3};

// ---- Cursor moves ----

// The decimal digits of 1-9999 (a terminal's rows and columns; 0 and below take one).
constexpr int Digits(int value) { return value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4; }

// The length of CSI n LETTER, with n left out when it is 1.
constexpr int CsiLength(int n) { return n == 1 ? 3 : 3 + Digits(n); }

// The length of CUP to (row, column), counted from 0, with the numbers that are 1 left out.
constexpr int PositionLength(int row, int column) {
  return 3 + (row != 0 || column != 0 ? Digits(row + 1) : 0) + (column != 0 ? 1 + Digits(column + 1) : 0);
}

// The length of the shortest move along one axis by `by` cells (negative: up or left), as
// AppendStep writes it: CUD/CUU or CUF/CUB; with controls also as many LF (down) or BS (left),
// one byte each, and RI (ESC M, two) for one row up.
constexpr int StepLength(int by, bool down, bool controls) {
  if (by == 0) return 0;
  const int n = by < 0 ? -by : by;
  const bool control = controls && ((by > 0) == down);  // LF goes down, BS goes left
  if (controls && down && by == -1) return 2;           // RI
  return control ? std::min(n, CsiLength(n)) : CsiLength(n);
}

// How the cursor gets to a cell: it is there, CUP, a vertical step and CHA, or steps.
enum class MoveKind { None, Position, Column, Steps };

struct Move {
  MoveKind kind;
  int length;
};

// The shortest move from (fromRow, fromColumn) (-1: unknown) to (row, column). With controls
// (Indexed mode) a vertical and a horizontal step may combine, and LF and BS count (output
// processing is off, so LF only moves down); without, one of CUP, CUF/CUB/CHA on the row,
// CUD/CUU in the column. Neither scrolls, as the cursor never leaves the screen.
constexpr Move ShortestMove(int fromRow, int fromColumn, int row, int column, bool controls) {
  if (fromRow == row && fromColumn == column) return {MoveKind::None, 0};
  Move best{MoveKind::Position, PositionLength(row, column)};
  const bool rowKnown = fromRow >= 0, columnKnown = fromColumn >= 0;
  if (rowKnown && columnKnown && (controls || fromRow == row || fromColumn == column)) {
    const int steps = StepLength(row - fromRow, true, controls) + StepLength(column - fromColumn, false, controls);
    if (steps < best.length) best = {MoveKind::Steps, steps};
  }
  if (rowKnown && (fromRow == row || controls)) {
    const int toColumn = StepLength(row - fromRow, true, controls) + CsiLength(column + 1);
    if (toColumn < best.length) best = {MoveKind::Column, toColumn};
  }
  return best;
}

// The lengths of moves by -kSteps < d < kSteps cells with controls, down (LF, RI or CUD/CUU)
// and across (BS or CUF/CUB), and the digits of d + 1 (CUP's and CHA's numbers), looked up:
// the drawing order weighs many moves.
inline constexpr int kSteps = 1024;
struct StepLengths {
  std::array<uint8_t, 2 * kSteps> down, across, number;  // at d + kSteps
};

constexpr StepLengths MakeStepLengths() {
  StepLengths table{};
  for (int d = -kSteps + 1; d < kSteps; ++d) {
    table.down[d + kSteps] = static_cast<uint8_t>(StepLength(d, true, true));
    table.across[d + kSteps] = static_cast<uint8_t>(StepLength(d, false, true));
    table.number[d + kSteps] = static_cast<uint8_t>(Digits(d + 1));
  }
  return table;
}

inline constexpr StepLengths kStepLengths = MakeStepLengths();

// ShortestMove's length with controls, from the table where every step fits in it: both
// places known and in [0, kSteps), that is, none of them with a bit at kSteps or above (a
// negative one has them all).
constexpr int ControlMoveLength(int fromRow, int fromColumn, int row, int column) {
  static_assert((kSteps & (kSteps - 1)) == 0);
  const unsigned places = static_cast<unsigned>(fromRow) | static_cast<unsigned>(fromColumn) |
                          static_cast<unsigned>(row) | static_cast<unsigned>(column);
  if (places >= static_cast<unsigned>(kSteps)) {
    return ShortestMove(fromRow, fromColumn, row, column, true).length;
  }
  const int position = 3 + (row != 0 || column != 0 ? kStepLengths.number[row + kSteps] : 0) +
                       (column != 0 ? 1 + kStepLengths.number[column + kSteps] : 0);
  const int vertical = kStepLengths.down[row - fromRow + kSteps];
  const int horizontal = kStepLengths.across[column - fromColumn + kSteps];
  const int toColumn = column == 0 ? 3 : 3 + kStepLengths.number[column + kSteps];  // CHA
  return std::min({position, vertical + horizontal, vertical + toColumn});
}

// A cursor move, built in place: at most CUP with two numbers, or two steps.
struct Sequence {
  char bytes[16];
  int size = 0;

  // CSI n LETTER, with n left out when it is 1 (CsiLength).
  void Csi(int n, char letter) {
    bytes[size++] = '\x1b';
    bytes[size++] = '[';
    if (n != 1) Number(n);
    bytes[size++] = letter;
  }
  void Number(int value) {
    size = static_cast<int>(std::to_chars(bytes + size, bytes + sizeof bytes, value).ptr - bytes);
  }
  void Repeat(char control, int n) {
    for (int i = 0; i < n; ++i) bytes[size++] = control;
  }
};

// The move along one axis that StepLength measures, from the letters forward and backward
// and the control that moves one cell (LF for down, BS for left).
inline void AppendStep(Sequence& to, int by, char forward, char backward, char control, bool controls) {
  if (by == 0) return;
  const int n = by < 0 ? -by : by;
  if (controls && ((by > 0) == (control == '\n')) && n <= CsiLength(n)) {
    to.Repeat(control, n);
  } else if (controls && control == '\n' && by == -1) {
    to.bytes[to.size++] = '\x1b';
    to.bytes[to.size++] = 'M';
  } else {
    to.Csi(n, by > 0 ? forward : backward);
  }
}

// CUP to (row, column), as PositionLength measures it.
inline void AppendPosition(Sequence& to, int row, int column) {
  to.bytes[to.size++] = '\x1b';
  to.bytes[to.size++] = '[';
  if (row != 0 || column != 0) to.Number(row + 1);
  if (column != 0) {
    to.bytes[to.size++] = ';';
    to.Number(column + 1);
  }
  to.bytes[to.size++] = 'H';
}

// The move ShortestMove chose, from (fromRow, fromColumn) to (row, column).
inline Sequence MoveSequence(Move move, int fromRow, int fromColumn, int row, int column, bool controls) {
  Sequence to;
  if (move.kind == MoveKind::Position) {
    AppendPosition(to, row, column);
  } else if (move.kind != MoveKind::None) {
    AppendStep(to, row - fromRow, 'B', 'A', '\n', controls);
    if (move.kind == MoveKind::Column) {
      to.Csi(column + 1, 'G');
    } else {
      AppendStep(to, column - fromColumn, 'C', 'D', '\b', controls);
    }
  }
  return to;
}

// ---- Pen colours and palette entries ----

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

inline constexpr Decimals kDecimals = MakeDecimals();

// Writes the decimal digits of 0-255 at `to` (room for three); returns their end.
inline char* PutByte(char* to, uint32_t value) {
  std::memcpy(to, kDecimals.digits[value], 3);
  return to + kDecimals.length[value];
}

// The length of PutColour's parameters.
constexpr int ColourLength(CellColour colour, ColourMode mode, bool foreground) {
  if (mode != ColourMode::Rgb24 && colour < 16) return colour >= 8 && !foreground ? 3 : 2;
  if (mode != ColourMode::Rgb24 && colour != kTrueBlack) return 5 + kDecimals.length[colour];
  if (colour == kTrueBlack) colour = 0;
  return 7 + kDecimals.length[colour >> 16] + kDecimals.length[(colour >> 8) & 0xFF] + kDecimals.length[colour & 0xFF];
}

// A pen colour as SGR parameters: 38;5;N / 48;5;N, 30-37 / 40-47 and 90-97 / 100-107 for
// indices 0-15 (the same palette entries, fewer bytes), 38;2;R;G;B / 48;2;R;G;B in 24-bit mode.
inline char* PutColour(char* to, CellColour colour, ColourMode mode, bool foreground) {
  if (mode != ColourMode::Rgb24 && colour < 16) {
    if (colour >= 8 && !foreground) *to++ = '1';
    *to++ = colour < 8 ? (foreground ? '3' : '4') : (foreground ? '9' : '0');
    *to++ = static_cast<char>('0' + colour % 8);
    return to;
  }
  std::memcpy(to, foreground ? "38;" : "48;", 3);
  to += 3;
  if (mode != ColourMode::Rgb24 && colour != kTrueBlack) {
    std::memcpy(to, "5;", 2);
    return PutByte(to + 2, colour);
  }
  if (colour == kTrueBlack) colour = 0;
  std::memcpy(to, "2;", 2);
  to = PutByte(to + 2, colour >> 16);
  *to++ = ';';
  to = PutByte(to, (colour >> 8) & 0xFF);
  *to++ = ';';
  return PutByte(to, colour & 0xFF);
}

// The length of the SGR that sets one colour, of `parameters` bytes, or two (PenSequence).
constexpr int PenLength(int parameters) { return 3 + parameters; }
constexpr int PenLength(int first, int second) { return 4 + first + second; }

// One SGR that sets the foreground, the background or both (kUnknownColour: left as it is).
struct PenSequence {
  char bytes[48];  // at most CSI 38;2;255;255;255;48;2;255;255;255m
  int size = 0;

  PenSequence(CellColour foreground, CellColour background, ColourMode mode) {
    char* end = bytes;
    *end++ = '\x1b';
    *end++ = '[';
    if (foreground != kUnknownColour) end = PutColour(end, foreground, mode, true);
    if (foreground != kUnknownColour && background != kUnknownColour) *end++ = ';';
    if (background != kUnknownColour) end = PutColour(end, background, mode, false);
    *end++ = 'm';
    size = static_cast<int>(end - bytes);
  }
};

// Two lower-case hex digits of 0-255 at `to`; returns their end.
inline char* PutHex(char* to, uint8_t value) {
  constexpr char kDigits[] = "0123456789abcdef";
  *to++ = kDigits[value >> 4];
  *to++ = kDigits[value & 15];
  return to;
}

// One palette entry of OSC 4, ;N;rgb:RR/GG/BB of its 8-bit value, at `to` (room for 17);
// returns its end.
inline char* PutPaletteEntry(char* to, int index, Rgb8 colour) {
  *to++ = ';';
  to = PutByte(to, static_cast<uint32_t>(index));
  std::memcpy(to, ";rgb:", 5);
  to = PutHex(to + 5, colour.red);
  *to++ = '/';
  to = PutHex(to, colour.green);
  *to++ = '/';
  return PutHex(to, colour.blue);
}

}  // namespace cell_encoding
