/*
 * Checks the bytes a terminal display writes for a picture of palette indices, and how it reads
 * the terminal's answers. The encoder tests first compare exact strings on a small grid, then feed
 * whole runs of frames to a model terminal and compare its cells with the pixels. A TerminalShadow
 * carries what the terminal already shows from one EncodeFrame call to the next, so the order of
 * calls within such a test is part of what it checks. Further tests cover palette queries, probing
 * and restoring, the nearest-colour searches held against exhaustive ones, and the choice of
 * colour mode from the environment and terminfo. The last test keeps the cell shape when a resize
 * reports old pixel sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "displays/terminal/cell_encoder.h"
#include "displays/terminal/escape_sequences.h"
#include "displays/terminal/palette_query.h"
#include "displays/terminal/terminal_backend.h"
#include "displays/terminal/terminfo_colours.h"
#include "adapter/vga.h"
#include "support/adapter.h"
#include "plasma/plasma.h"
#include "trails/trails.h"

namespace {

// A 10 x 4 grid holds a 10 x 8 pixel picture: each cell half covers exactly 32 x 25 pixels.
constexpr CellGrid kSmallGrid{10, 4};
// Private mode 2026 is synchronized output: the terminal holds its display between the two
// sequences, so a frame appears at once. A frame with nothing to send is expected to be an empty
// string, without this pair.
const std::string kBegin = "\x1b[?2026h", kEnd = "\x1b[?2026l";

// One picture with the shadow and style it is encoded with. Successive Encode calls on the same
// object act as successive frames on one terminal, while a new object stands for a terminal that
// has been sent nothing.
struct Frames {
  // Must stay declared before `picture`, whose initializer takes the address of this buffer:
  // members are initialized in the order they are declared.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenPixels, 0);
  Picture picture{pixels.data(), {}, kWholeScreen, true};
  TerminalShadow shadow;
  CellStyle style;

  explicit Frames(CellStyle cellStyle = {}) : style(cellStyle) {
    picture.palette[1] = {255, 0, 0};
    picture.palette[2] = {255, 255, 255};
    // With this function set, mean colours are rounded to levels the adapter's DAC can show.
    // Setting it to nullptr leaves the means as computed, which one of the cases below relies on.
    picture.nearestLevel = &kNearestDacLevel;
    // A reset shadow knows no cell and no pen, so the next Encode draws the whole grid.
    shadow.Reset(kSmallGrid);
  }
  // Writes pixels without telling the encoder: the caller must pass a rectangle covering them to a
  // later Encode. The rectangle has to lie within the screen, because the rows are written
  // unchecked.
  void Fill(Rect rect, uint8_t index) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) std::memset(&pixels[y * kScreenWidth + rect.x], index, rect.width);
  }
  // Encodes one frame and leaves the shadow as the terminal will be after it. Calling this and
  // dropping the result is therefore meaningful: it moves the shadow on, and the next result holds
  // just the difference.
  std::string Encode(Rect changed, bool paletteChanged) {
    picture.changedPixels = changed;
    picture.paletteChanged = paletteChanged;
    std::string out;
    EncodeFrame(picture, style, shadow, out);
    return out;
  }
};

// A cell with both halves alike is expected as a space, which shows the background alone, so no
// foreground colour has to be sent for it.
std::string Spaces(int n) { return std::string(n, ' '); }

TEST(CellEncoder, WritesOnlyWhatChangedWithShortMovesAndNoRepeatedColours) {
  Frames frames;
  // The first frame draws every cell: black spaces, one colour code.
  EXPECT_EQ(frames.Encode(kWholeScreen, true), kBegin + "\x1b[H\x1b[48;2;0;0;0m" + Spaces(10) + "\x1b[2H" + Spaces(10) +
                                                   "\x1b[3H" + Spaces(10) + "\x1b[4H" + Spaces(10) + kEnd);
  // An empty rectangle and an unchanged palette give not even the synchronized-output pair.
  EXPECT_EQ(frames.Encode({0, 0, 0, 0}, false), "") << "nothing changed";
  // The upper half of cell (row 1, column 2) turns red: one move, one colour, one cell.
  frames.Fill({64, 50, 32, 25}, 1);
  // Pixel column 64 / 32 is cell column 2, and 50 / 25 is half 2, the upper half of row 1. Cursor
  // addresses count from one, hence 2;3. The pen's background is still black from the first frame,
  // so one foreground code is enough.
  EXPECT_EQ(frames.Encode({64, 50, 32, 25}, false), kBegin + "\x1b[2;3H\x1b[38;2;255;0;0m\u2580" + kEnd);
  // Pixels rewritten with the same values: the cells compare equal, nothing is sent.
  EXPECT_EQ(frames.Encode({0, 0, 320, 200}, false), "");
  // Four red pixels of a black half-cell's 800 move its mean by less than half a DAC step
  // (0 -> 1.3 of 255): the adapter could not show that, nothing is sent.
  frames.Fill({0, 150, 4, 1}, 1);
  EXPECT_EQ(frames.Encode({0, 150, 4, 1}, false), "");
  // Put back without an Encode: nothing was sent for these pixels, so the terminal's cell is
  // already right.
  frames.Fill({0, 150, 4, 1}, 0);
  // Two cells of one row: the second is reached by a relative move.
  frames.Fill({32, 0, 32, 25}, 2);
  frames.Fill({192, 0, 32, 25}, 2);
  // Writing column 1 leaves the cursor at column 2. The next cell is at 192 / 32 = 6, four columns
  // on, and the pen is already white.
  EXPECT_EQ(frames.Encode({32, 0, 192, 25}, false),
            kBegin + "\x1b[1;2H\x1b[38;2;255;255;255m\u2580\x1b[4C\u2580" + kEnd);
  // A palette change redraws every cell of the picture; pen colours carry over.
  frames.Fill({32, 0, 32, 25}, 0);
  frames.Fill({192, 0, 32, 25}, 0);
  // The result is dropped. This call brings the two white cells back to black in the shadow, so
  // that the palette change is tested alone.
  frames.Encode({32, 0, 192, 25}, false);
  frames.picture.palette[0] = {0, 0, 65};
  // 24-bit cells carry their colour with them, so a new entry 0 means redrawing cells although no
  // pixel changed. The half-cell turned red earlier is still there: row 2 is two spaces, the red
  // glyph and seven spaces. The pen's foreground was left white, so red is set again.
  EXPECT_EQ(frames.Encode({0, 0, 0, 0}, true), kBegin + "\x1b[H\x1b[48;2;0;0;65m" + Spaces(10) + "\x1b[2H  " +
                                                   "\x1b[38;2;255;0;0m\u2580" + Spaces(7) + "\x1b[3H" + Spaces(10) +
                                                   "\x1b[4H" + Spaces(10) + kEnd);
}

TEST(CellEncoder, ColourModesGlyphsAndAveraging) {
  // One filled rectangle and the bytes expected for the top left cell, colours included.
  struct Case {
    const char* name;
    CellStyle style;
    Rect red;  // filled with red on black
    std::string cell;
    bool dacLevels = true;  // false: a picture whose palette takes any intensity
  };
  // A half-cell has 32 x 25 pixels. A quarter across gives 255 * 8 / 32 = 63.75, which is 64 as it
  // stands and 65 as the nearest of the 64 DAC levels (16 * 255 / 63). Twelve rows of 25 give
  // 122.4, shown as 121. Without UTF-8 the cell has one colour, 37 rows of 50: 188.7, shown as
  // 190. In the 256-colour cube pure red is 16 + 36 * 5 = 196 and black is 16.
  const Case cases[] = {
      {"256 colours", {ColourMode::Palette256, true}, {0, 0, 32, 25}, "\x1b[38;5;196;48;5;16m\u2580"},
      {"lower half", {ColourMode::Rgb24, true}, {0, 25, 32, 25}, "\x1b[38;2;0;0;0;48;2;255;0;0m\u2580"},
      {"whole cell", {ColourMode::Rgb24, true}, {0, 0, 32, 50}, "\x1b[48;2;255;0;0m "},
      {"a quarter across", {ColourMode::Rgb24, true}, {0, 0, 8, 25}, "\x1b[38;2;65;0;0;48;2;0;0;0m\u2580"},
      {"12 of 25 rows down", {ColourMode::Rgb24, true}, {0, 0, 32, 37}, "\x1b[38;2;255;0;0;48;2;121;0;0m\u2580"},
      {"no UTF-8: one colour a cell", {ColourMode::Rgb24, false}, {0, 0, 32, 37}, "\x1b[48;2;190;0;0m "},
      {"any intensity: the mean as it is", {ColourMode::Rgb24, true}, {0, 0, 8, 25},
       "\x1b[38;2;64;0;0;48;2;0;0;0m\u2580", false},
  };
  for (const auto& c : cases) {
    // A new fixture for each case leaves the pen unknown, so the first cell must name the colours
    // it uses. With the pen of an earlier case some codes would be missing.
    Frames frames(c.style);
    if (!c.dacLevels) frames.picture.nearestLevel = nullptr;
    frames.Fill(c.red, 1);
    const std::string out = frames.Encode(kWholeScreen, true);
    // The 3 is the length of the cursor-home sequence. Comparing just this prefix leaves out the
    // rest of the grid, which does not matter here.
    EXPECT_EQ(out.substr(0, kBegin.size() + 3 + c.cell.size()), kBegin + "\x1b[H" + c.cell) << c.name;
  }
}

// Indexed mode on the 10 x 4 grid: each half-cell shows the pixel at its centre, (16 + 32c, 12 + 25h).
// All 256 entries, seven a sequence.
std::string LoadAll(const Picture& picture) {
  std::string out;
  char entry[32];
  for (int i = 0; i < 256; ++i) {
    const Rgb8 c = picture.palette[i];
    // Opens a sequence at entries 0, 7, 14 and so on. As 256 is 36 * 7 + 4, the last sequence has
    // four entries and is closed by the test for 255 below.
    if (i % 7 == 0) out += "\x1b]4";
    std::snprintf(entry, sizeof entry, ";%d;rgb:%02x/%02x/%02x", i, c.red, c.green, c.blue);
    out += entry;
    if (i % 7 == 6 || i == 255) out += "\x1b\\";
  }
  return out;
}

TEST(CellEncoder, IndexedFirstFrameLoadsEveryEntryAndDrawsIndicesInBlackBars) {
  Frames frames({ColourMode::Indexed, true});
  // Two columns wider than the picture's shape needs, which leaves a bar at either side.
  frames.shadow.Reset({12, 4});  // the 10 x 4 picture from column 1, a black column each side
  frames.Fill({0, 0, 320, 100}, 2);
  // The bars use a 24-bit black instead of a palette index, because an index could change colour
  // with the picture's palette. The picture's own cells name indices: 42 is background index 2, 40
  // is index 0.
  const std::string black = "\x1b[48;2;0;0;0m ", white = "\x1b[42m" + Spaces(10), dark = "\x1b[40m" + Spaces(10);
  // Only the first row sets black for the left bar. In later rows the pen still has it from the
  // right bar of the row above, so a plain space after the cursor move is enough. The filled 100
  // pixel rows are four halves, which makes rows 1 and 2 white.
  EXPECT_EQ(frames.Encode(kWholeScreen, true), kBegin + LoadAll(frames.picture) + "\x1b[H" + black + white + black +
                                                   "\x1b[2H " + white + black + "\x1b[3H " + dark + black +
                                                   "\x1b[4H " + dark + black + kEnd);
}

// Starts each case from a fully drawn black screen, applies one change and compares the whole
// output, so an extra byte fails as surely as a missing one.
TEST(CellEncoder, IndexedSendsOnlyChangedEntriesAndCells) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture and must do their work through
    // the fixture they are given.
    void (*change)(Frames&);
    // Has to cover the pixels that `change` writes, since the encoder is told of pixel changes
    // through this rectangle.
    Rect changed;
    bool paletteChanged;
    std::string expected;
  };
  // Codes 31 and 32 select palette indices 1 and 2, which the picture has loaded as red and white,
  // not the terminal's usual red and green. In the sample-point case the fill covers x 0-15 and y
  // 0-11, while the half-cell is sampled at (16, 12), just outside it.
  const Case cases[] = {
      {"palette change only: one OSC 4 of the changed entries, no cells",
       [](Frames& f) {
         // The cells on screen refer to indices, so loading an entry recolours them in the
         // terminal and no cell has to be sent. 252 is fc in the sequence's hexadecimal.
         f.picture.palette[1] = {0, 0, 252};
         f.picture.palette[200] = {4, 8, 255};
       },
       {0, 0, 0, 0}, true, kBegin + "\x1b]4;1;rgb:00/00/fc;200;rgb:04/08/ff\x1b\\" + kEnd},
      {"entries written with the values they had: nothing", [](Frames&) {}, {0, 0, 0, 0}, true, ""},
      {"pixels only: the cell, by index", [](Frames& f) { f.Fill({64, 50, 32, 25}, 1); }, {64, 50, 32, 25}, false,
       kBegin + "\x1b[2;3H\x1b[31m\u2580" + kEnd},
      {"a pixel between the sample points: nothing", [](Frames& f) { f.Fill({0, 0, 16, 12}, 1); }, {0, 0, 16, 12},
       false, ""},
      {"both: entries first, then the cells",
       [](Frames& f) {
         f.picture.palette[2] = {1, 2, 3};
         // Column 288 / 32 = 9 and halves 6 and 7 are both halves of row 3, so the cell is a space
         // with background 42 at the one-based position 4;10.
         f.Fill({288, 150, 32, 50}, 2);
       },
       {288, 150, 32, 50}, true, kBegin + "\x1b]4;2;rgb:01/02/03\x1b\\\x1b[4;10H\x1b[42m " + kEnd},
      {"the cell below the last one: LF and BS, not CUP",
       [](Frames& f) {
         // After the first glyph the cursor stands at column 3. A line feed goes down without
         // changing the column and a backspace returns to column 2: two bytes, where an absolute
         // move to 3;3 takes six.
         f.Fill({64, 50, 32, 25}, 1);
         f.Fill({64, 100, 32, 25}, 1);
       },
       {64, 50, 32, 75}, false, kBegin + "\x1b[2;3H\x1b[31m\u2580\n\b\u2580" + kEnd},
      {"down one and left five: LF and CUB",
       [](Frames& f) {
         // The glyph at column 6 leaves the cursor at column 7, and the next cell is at column 2
         // one row down. A line feed and a move five left take five bytes, one fewer than the
         // absolute move.
         f.Fill({192, 50, 32, 25}, 1);
         f.Fill({64, 100, 32, 25}, 1);
       },
       {64, 50, 160, 75}, false, kBegin + "\x1b[2;7H\x1b[31m\u2580\n\x1b[5D\u2580" + kEnd},
      {"a cell the pen draws as it is before the next one that needs another colour",
       [](Frames& f) {
         // Columns 0 and 3 are red and column 1 is white. Drawing both red cells first costs 17
         // bytes of moves and colours: 5 for red, 4 to skip two columns, 3 backspaces and 5 for
         // white. Going left to right would need 18, as red is set twice.
         f.Fill({0, 0, 32, 25}, 1);
         f.Fill({32, 0, 32, 25}, 2);
         f.Fill({96, 0, 32, 25}, 1);
       },
       {0, 0, 128, 25}, false, kBegin + "\x1b[H\x1b[31m\u2580\x1b[2C\u2580\b\b\b\x1b[32m\u2580" + kEnd},
      {"the red cell below before the white one beside, which is then one row up: RI",
       [](Frames& f) {
         // The cells are (1, 2) red, (2, 3) red and (1, 4) white. Each glyph moves the cursor one
         // column on, so a line feed lands on the second cell and a reverse index on the third,
         // with no column move.
         f.Fill({64, 50, 32, 25}, 1);
         f.Fill({96, 100, 32, 25}, 1);
         f.Fill({128, 50, 32, 25}, 2);
       },
       {64, 50, 96, 75}, false, kBegin + "\x1b[2;3H\x1b[31m\u2580\n\u2580\x1bM\x1b[32m\u2580" + kEnd},
      {"indices 8-15 by their own codes, 16 and up by 38;5 and 48;5",
       [](Frames& f) {
         // These three entries must differ from entry 0's black. Cells are compared by the colours
         // they show, so an index with the same colour as the old one would leave the cell unsent.
         f.picture.palette[9] = {1, 1, 1};
         f.picture.palette[12] = {2, 2, 2};
         f.picture.palette[16] = {3, 3, 3};
         // The first cell has index 9 above 12: foreground 90 + 1 and background 100 + 4. The
         // second has index 0 above 16, where the short codes end: 30 and 48;5;16.
         f.Fill({0, 0, 32, 25}, 9);
         f.Fill({0, 25, 32, 25}, 12);
         f.Fill({32, 25, 32, 25}, 16);
       },
       {0, 0, 64, 50}, true,
       kBegin + "\x1b]4;9;rgb:01/01/01;12;rgb:02/02/02;16;rgb:03/03/03\x1b\\\x1b[H\x1b[91;104m\u2580\x1b[30;48;5;16m\u2580" +
           kEnd},
      {"a resize: every entry and every cell again", [](Frames& f) { f.shadow.Reset(kSmallGrid); }, {0, 0, 0, 0},
       false,
       kBegin + LoadAll(Frames().picture) + "\x1b[H\x1b[40m" + Spaces(10) + "\x1b[2H" + Spaces(10) + "\x1b[3H" +
           Spaces(10) + "\x1b[4H" + Spaces(10) + kEnd},
  };
  for (const auto& c : cases) {
    Frames frames({ColourMode::Indexed, true});
    // Brings the shadow to a black screen with all entries loaded. Without it, the output of every
    // case would begin with the palette and the whole grid.
    frames.Encode(kWholeScreen, true);
    c.change(frames);
    EXPECT_EQ(frames.Encode(c.changed, c.paletteChanged), c.expected) << c.name;
  }
}

// The shadow has to remember the index a cell was drawn with, not just its colour: two indices
// that look alike now can part later without any pixel changing.
TEST(CellEncoder, IndexedLeavesACellWhoseNewIndexHasTheSameColourUntilThePaletteTellsThemApart) {
  Frames frames({ColourMode::Indexed, true});
  frames.Encode(kWholeScreen, true);
  frames.Fill({0, 0, 32, 25}, 1);
  EXPECT_EQ(frames.Encode({0, 0, 32, 25}, false), kBegin + "\x1b[H\x1b[31m\u2580" + kEnd);
  // Index 3 is given index 1's colour and the pixels move to it: only the entry is sent.
  frames.picture.palette[3] = frames.picture.palette[1];
  frames.Fill({0, 0, 32, 25}, 3);
  EXPECT_EQ(frames.Encode({0, 0, 32, 25}, true), kBegin + "\x1b]4;3;rgb:ff/00/00\x1b\\" + kEnd);
  // Index 1 changes colour: the cell, still showing index 1, is drawn with index 3.
  frames.picture.palette[1] = {0, 0, 255};
  // No pixel is reported as changed, so the encoder has to find this cell by itself. The cursor is
  // still at column 1 after the first drawing, one backspace from the cell, and the background is
  // still right.
  EXPECT_EQ(frames.Encode({0, 0, 0, 0}, true),
            kBegin + "\x1b]4;1;rgb:00/00/ff\x1b\\\b\x1b[33m\u2580" + kEnd);
}

TEST(CellEncoder, IndexedDrawsWithThePensIndexWhenItHasTheColour) {
  Frames frames({ColourMode::Indexed, true});
  frames.Encode(kWholeScreen, true);
  frames.Fill({0, 0, 32, 25}, 1);
  frames.Encode({0, 0, 32, 25}, false);
  frames.picture.palette[3] = frames.picture.palette[1];
  // Loads entry 3 while no pixel uses it, so that the next frame tests the pen alone.
  frames.Encode({0, 0, 0, 0}, true);
  // The next cell's pixels are index 3, red like the pen's index 1: no pen change.
  frames.Fill({32, 0, 32, 25}, 3);
  // The cursor already stands at column 1 after the first cell and the pen shows the right red, so
  // the glyph by itself is the whole frame.
  EXPECT_EQ(frames.Encode({32, 0, 32, 25}, false), kBegin + "\u2580" + kEnd);
  // Index 1 turns blue: the first cell is right as it is, the second gets its own index.
  frames.picture.palette[1] = {0, 0, 255};
  // The second cell was drawn with index 1 in place of its own index 3, so the blue entry would
  // turn it blue too. The backspace goes from column 2 to column 1 to redraw it with 33.
  EXPECT_EQ(frames.Encode({0, 0, 0, 0}, true),
            kBegin + "\x1b]4;1;rgb:00/00/ff\x1b\\\b\x1b[33m\u2580" + kEnd);
}

// A terminal as far as the indexed encoder drives it: cells of a glyph and two pen colours,
// a 256-entry palette that OSC 4 sets (at most 7 entries a sequence, as Alacritty takes),
// cursor moves, SGR colours, LF, RI and BS; autowrap off. Anything else it is sent fails the test.
class TerminalModel {
 public:
  explicit TerminalModel(CellGrid grid) : grid_(grid), cells_(static_cast<size_t>(grid.columns) * grid.rows) {}

  // Consumes one frame's bytes; cursor, pen and palette stay for the next call, as they do in a
  // terminal. A fatal assertion leaves just the function it stands in: one in Osc or Csi does not
  // stop this loop, so callers look at the test's failure state afterwards.
  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const char c = bytes[i];
      // OSC and reverse index are tested before the general escape branch, which accepts nothing
      // but CSI.
      if (c == '\x1b' && bytes.compare(i, 2, "\x1b]") == 0) {
        const size_t end = bytes.find("\x1b\\", i);
        ASSERT_NE(end, std::string::npos);
        Osc(bytes.substr(i + 2, end - i - 2));
        i = end + 2;
      } else if (bytes.compare(i, 2, "\x1bM") == 0) {
        ASSERT_GT(row_, 0) << "a reverse index at the top scrolls";
        --row_;
        i += 2;
      } else if (c == '\x1b') {
        // An escape as the last byte fails here too: indexing a std::string at its size yields a
        // null character.
        ASSERT_EQ(bytes[i + 1], '[');
        // Parameters run up to the first byte from 0x40 to 0x7e, which is the command. For the
        // frame's opening sequence that gives the parameters ?2026 and the letter h.
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        ASSERT_LT(end, bytes.size());
        Csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (c == '\n') {
        ASSERT_LT(row_ + 1, grid_.rows) << "a line feed at the bottom scrolls";
        ++row_;
        ++i;
      } else if (c == '\b') {
        column_ = std::max(0, column_ - 1);
        ++i;
      } else {
        // The block glyphs take three bytes in UTF-8, a space one. Whatever is not a control or an
        // escape has to be one of these four.
        const std::string glyph = c == ' ' ? " " : bytes.substr(i, 3);
        ASSERT_TRUE(glyph == " " || glyph == "\u2580" || glyph == "\u2584" || glyph == "\u2588") << int(c);
        ASSERT_TRUE(row_ >= 0 && row_ < grid_.rows && column_ >= 0 && column_ < grid_.columns);
        // Stores pen values, not resolved colours, so that a later OSC 4 recolours cells already
        // drawn.
        cells_[static_cast<size_t>(row_) * grid_.columns + column_] = {glyph, foreground_, background_};
        // With autowrap off, a glyph in the last column leaves the cursor there.
        column_ = std::min(column_ + 1, grid_.columns - 1);
        i += glyph.size();
      }
    }
  }
  // The colours the cell shows, upper and lower, with the palette as loaded.
  std::pair<Rgb8, Rgb8> Shown(int row, int column) const {
    const ModelCell& cell = cells_[static_cast<size_t>(row) * grid_.columns + column];
    const Rgb8 foreground = Resolve(cell.foreground), background = Resolve(cell.background);
    // The upper block paints its upper half with the foreground, the lower block its lower half,
    // the full block both. A space paints neither, so both halves show the background.
    const bool upper = cell.glyph == "\u2580" || cell.glyph == "\u2588", lower = cell.glyph == "\u2584" || cell.glyph == "\u2588";
    return {upper ? foreground : background, lower ? foreground : background};
  }

 private:
  // A pen colour: a palette index, 24-bit (1 << 24 | 0xRRGGBB), or -1, never set.
  struct ModelCell {
    std::string glyph = " ";
    int foreground = -1, background = -1;
  };
  // Looks indices up at the moment of the question, in the palette as it is then. The flag in bit
  // 24 keeps a 24-bit black apart from index 0, and the casts to bytes drop it again.
  Rgb8 Resolve(int colour) const {
    if (colour < 0) return {1, 2, 3};  // never drawn: matches no picture colour of these tests
    if (colour < 256) return palette_[colour];
    return {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
  }
  // Splits the text at the separator and gives -1 for an empty field. Empty text yields one -1, so
  // callers can read the first element without a check: "2;3" gives 2 and 3.
  static std::vector<int> Numbers(const std::string& text, char separator) {
    std::vector<int> numbers;
    size_t at = 0;
    while (at <= text.size()) {
      const size_t end = std::min(text.find(separator, at), text.size());
      numbers.push_back(end == at ? -1 : std::stoi(text.substr(at, end - at)));
      at = end + 1;
    }
    return numbers;
  }
  void Osc(const std::string& body) {
    ASSERT_EQ(body.substr(0, 2), "4;");
    size_t at = 2;
    for (int entries = 1; at < body.size(); ++entries) {
      // The count starts at 1, so a seventh entry passes and an eighth fails.
      ASSERT_LE(entries, kEntriesPerSequence) << "an OSC 4 longer than some terminals take";
      const size_t semicolon = body.find(';', at);
      const int index = std::stoi(body.substr(at, semicolon - at));
      // Twelve characters are "rgb:" and three two-digit channels with their slashes. The model
      // takes this fixed form and no other.
      const std::string colour = body.substr(semicolon + 1, 12);
      ASSERT_EQ(colour.substr(0, 4), "rgb:");
      palette_[index] = {static_cast<uint8_t>(std::stoi(colour.substr(4, 2), nullptr, 16)),
                         static_cast<uint8_t>(std::stoi(colour.substr(7, 2), nullptr, 16)),
                         static_cast<uint8_t>(std::stoi(colour.substr(10, 2), nullptr, 16))};
      // Skips the colour and the semicolon after it. After the last entry this is one past the end
      // of the body, which ends the loop.
      at = semicolon + 1 + 12 + 1;
    }
  }
  void Csi(const std::string& parameters, char letter) {
    if (parameters == "?2026") return;  // synchronized output
    const std::vector<int> n = Numbers(parameters, ';');
    // An omitted parameter counts as 1 for moves, so a bare H goes to the top left.
    const int first = n[0] < 0 ? 1 : n[0];
    switch (letter) {
      case 'H':
        // Rows and columns count from one in the sequence and from zero here. With a row alone, as
        // in 2H, the column becomes the first.
        row_ = first - 1;
        column_ = n.size() > 1 && n[1] >= 0 ? n[1] - 1 : 0;
        break;
      case 'A': row_ -= first; break;
      case 'B': row_ += first; break;
      case 'C': column_ += first; break;
      case 'D': column_ -= first; break;
      case 'G': column_ = first - 1; break;
      case 'm': Sgr(n); break;
      default: FAIL() << "CSI " << parameters << letter;
    }
    // A move that leaves the grid fails, where a terminal would stop the cursor at the edge and
    // hide the mistake.
    ASSERT_TRUE(row_ >= 0 && row_ < grid_.rows && column_ >= 0 && column_ < grid_.columns) << parameters << letter;
  }
  void Sgr(const std::vector<int>& n) {
    for (size_t i = 0; i < n.size(); ++i) {
      const int p = n[i];
      // The two numbers after 38 or 48 belong to this code and are skipped with it. A list cut
      // short makes at() throw, which fails the test.
      if ((p == 38 || p == 48) && n.at(i + 1) == 5) {
        (p == 38 ? foreground_ : background_) = n.at(i + 2);
        i += 2;
      } else if ((p == 38 || p == 48) && n.at(i + 1) == 2) {
        (p == 38 ? foreground_ : background_) = 1 << 24 | n.at(i + 2) << 16 | n.at(i + 3) << 8 | n.at(i + 4);
        i += 4;
      } else if (p >= 30 && p <= 37) {
        foreground_ = p - 30;
      } else if (p >= 40 && p <= 47) {
        background_ = p - 40;
      } else if (p >= 90 && p <= 97) {
        // Codes 90-97 continue the index range at 8, so 91 is index 9, as 104 is index 12 for the
        // background.
        foreground_ = p - 90 + 8;
      } else if (p >= 100 && p <= 107) {
        background_ = p - 100 + 8;
      } else {
        FAIL() << "SGR " << p;
      }
    }
  }

  CellGrid grid_;
  std::vector<ModelCell> cells_;
  std::array<Rgb8, 256> palette_{};
  // The pen starts as never set, so a cell drawn before a colour code shows up as a wrong colour.
  int row_ = 0, column_ = 0, foreground_ = -1, background_ = -1;
};

// Every cell of the model shows what the picture has at the cell's sample points, black beside it.
void ExpectShowsPicture(const TerminalModel& model, CellGrid grid, const uint8_t* pixels,
                        const std::array<Rgb8, 256>& palette, const std::string& name) {
  // Gives the part of the grid the picture occupies; cells outside it must be black.
  const Rect area = FitFourByThreeCells(grid.columns, grid.rows);
  int wrong = 0;
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      std::pair<Rgb8, Rgb8> expected{{0, 0, 0}, {0, 0, 0}};
      if (row >= area.y && row < area.y + area.height && column >= area.x && column < area.x + area.width) {
        // The middle of the cell's width in pixels: with ten columns, column 2 gives 5 * 320 / 20
        // = 80.
        const int x = (2 * (column - area.x) + 1) * kScreenWidth / (2 * area.width);
        // Counts half-cells from the top of the picture, so the lower half is y + 1 and its centre
        // 2 * y + 3 below.
        const int y = 2 * (row - area.y);
        // The division must come before the multiplication by the screen width: it yields a whole
        // pixel row, which is then turned into an offset. With four rows, the first cell gives 200
        // / 16 = 12 and 600 / 16 = 37.
        expected = {palette[pixels[(2 * y + 1) * kScreenHeight / (4 * area.height) * kScreenWidth + x]],
                    palette[pixels[(2 * y + 3) * kScreenHeight / (4 * area.height) * kScreenWidth + x]]};
      }
      // Counts each wrong cell but reports three, so that a broken frame does not fill the log
      // with thousands of lines.
      if (model.Shown(row, column) != expected && ++wrong <= 3) {
        ADD_FAILURE() << name << ": cell " << row << ',' << column << " is not the picture";
      }
    }
  }
  EXPECT_EQ(wrong, 0) << name;
}

// Real frames through the encoder into the model, one at a time and merged as the display merges
// pictures the terminal was too slow for: after every frame the screen is exactly the picture.
TEST(CellEncoder, IndexedScreenIsThePictureAfterEveryFrame) {
  struct Case {
    const char* name;
    std::vector<ShownPicture> pictures;
    CellGrid grid;
    int merged;  // pictures merged into each frame
  };
  // Makes a run of pictures from a seed, so that a failure can be repeated.
  const auto trails = [](uint32_t seed, int frames) {
    return PicturesOfRun({.steps = 36u * frames, .passesPerSecond = 2500}, [seed](Vga& vga) { RunTrails(vga, seed); });
  };
  const auto plasma = PicturesOfRun({.steps = 40}, [](Vga& vga) { RunPlasma(vga); });
  const Case cases[] = {
      {"trails, seed 1, 200 x 60", trails(1, 320), {200, 60}, 1},
      {"trails, seed 3, 200 x 60, three pictures a frame", trails(3, 320), {200, 60}, 3},
      {"trails, seed 2, 97 x 31", trails(2, 320), {97, 31}, 1},
      {"plasma, 200 x 60", plasma, {200, 60}, 1},
  };
  for (const auto& c : cases) {
    // Shadow and model both start empty and live through the whole run: an error left by one frame
    // would remain visible in later ones.
    TerminalShadow shadow;
    shadow.Reset(c.grid);
    TerminalModel model(c.grid);
    for (size_t i = 0; i < c.pictures.size(); i += c.merged) {
      // The last group may be shorter than the others: ten pictures merged by three end with
      // picture 9 alone.
      const size_t newest = std::min(i + c.merged, c.pictures.size()) - 1;
      const ShownPicture& shown = c.pictures[newest];
      // Pixels and palette come from the newest picture of the group. What the skipped ones
      // changed has to be added, or the encoder would not look at cells they touched.
      Picture picture = shown.AsPicture();
      for (size_t j = i; j < newest; ++j) {
        const Rect& a = picture.changedPixels;
        const Rect& b = c.pictures[j].changedPixels;
        // Empty rectangles are kept out of the union, because their position would stretch it for
        // nothing.
        if (a.Empty()) {
          picture.changedPixels = b;
        } else if (!b.Empty()) {
          const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
          // `a` refers to the rectangle being assigned. The braces build a complete new one first,
          // so the old values are still there for all four numbers. {64, 50, 32, 25} joined with
          // {128, 100, 32, 25} gives {64, 50, 96, 75}.
          picture.changedPixels = {x, y, std::max(a.x + a.width, b.x + b.width) - x,
                                   std::max(a.y + a.height, b.y + b.height) - y};
        }
        picture.paletteChanged = picture.paletteChanged || c.pictures[j].paletteChanged;
      }
      std::string out;
      EncodeFrame(picture, {ColourMode::Indexed, true}, shadow, out);
      model.Feed(out);
      ExpectShowsPicture(model, c.grid, shown.pixels.data(), shown.palette,
                         std::string(c.name) + ", frame " + std::to_string(newest));
      // Stops at the first wrong frame, since the frames after it build on the same wrong screen.
      if (HasFailure()) return;
    }
  }
}

// A whole picture in palette mode (the first frame, and again after a resize or resume) at
// 200 x 60: at most 120 KB, the picture drawn in an order that shares pen colours.
TEST(CellEncoder, IndexedWholePictureAtMost120KB) {
  const auto plasma = PicturesOfRun({.steps = 60}, [](Vga& vga) { RunPlasma(vga); });
  // An early picture and the last one of the run. Each gets a new shadow, so whatever the picture
  // says has changed, the palette and the full grid are sent.
  for (const size_t frame : {size_t{1}, plasma.size() - 1}) {
    TerminalShadow shadow;
    shadow.Reset({200, 60});
    std::string out;
    EncodeFrame(plasma[frame].AsPicture(), {ColourMode::Indexed, true}, shadow, out);
    // 200 x 60 is 12,000 cells, so the limit is ten bytes a cell, with moves, colours and the
    // palette load included.
    EXPECT_LE(out.size(), 120000u) << "plasma frame " << frame;
  }
}

TEST(PaletteReplies, ReadsBothReplyFormsEitherTerminatorAndTellsKeysApart) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    // Completion is the reply to DA1, the request sent after the palette queries: it ends the wait
    // even when a terminal answers none of them.
    bool complete;
    // Counts well-formed colour replies, including those without an index, which do not make an
    // entry known by themselves.
    int answered;
    int entry;  // an entry to look at, and what it must hold
    std::string colour;
    // Tells that something other than a reply arrived, such as a key the user pressed while the
    // answers were awaited.
    bool otherInput;
  };
  // The malformed case has a colour in another notation, a channel of five digits, index 256 and a
  // colour of two channels. None of them counts as an answer, nor as a key. The split case cuts
  // inside a colour, between the two bytes of the terminator and inside the DA1 reply.
  const Case cases[] = {
      {"with the index, ST",
       {"\x1b]4;0;rgb:0000/0000/0000\x1b\\\x1b]4;1;rgb:cdcd/0000/0000\x1b\\\x1b[?64;1;2;6c"},
       true, 2, 1, "rgb:cdcd/0000/0000", false},
      {"with the index, BEL", {"\x1b]4;255;rgb:ff/0/ABCD\a\x1b[?1;2c"}, true, 1, 255, "rgb:ff/0/ABCD", false},
      {"without the index (tmux), so no entry is known", {"\x1b]4;rgb:1212/3434/5656\x1b\\\x1b[?1;2c"}, true, 1, 0, "",
       false},
      {"split across reads, inside the terminators",
       {"\x1b]4;7;rgb:e5e5/e5", "e5/e5e5\x1b", "\\\x1b", "[?6", "2c"}, true, 1, 7, "rgb:e5e5/e5e5/e5e5", false},
      {"no answer", {}, false, 0, 0, "", false},
      {"DA1 only", {"\x1b[?62;22c"}, true, 0, 0, "", false},
      {"another OSC reply is neither an entry nor a key", {"\x1b]11;rgb:0000/0000/0000\x07\x1b[?1c"}, true, 0, 0, "",
       false},
      {"malformed colours are not entries",
       {"\x1b]4;3;#ff0000\x1b\\\x1b]4;4;rgb:12345/0/0\a\x1b]4;256;rgb:0/0/0\a\x1b]4;5;rgb:1/2\a\x1b[?1c"}, true, 0, 3,
       "", false},
      {"a key before the replies", {"x\x1b]4;2;rgb:00/cd/00\a\x1b[?1c"}, true, 1, 2, "rgb:00/cd/00", true},
      {"an arrow key (a CSI that is not DA1)", {"\x1b[A\x1b[?1c"}, true, 0, 0, "", true},
      {"a key after DA1", {"\x1b[?1c", "q"}, true, 0, 0, "", true},
      {"an unended sequence longer than any reply is input", {"\x1b]4;1;" + std::string(80, 'z')}, false, 0, 1, "",
       true},
  };
  for (const auto& c : cases) {
    PaletteReplies replies;
    for (const auto& read : c.reads) replies.Feed(read);
    EXPECT_EQ(replies.Complete(), c.complete) << c.name;
    EXPECT_EQ(replies.Answered(), c.answered) << c.name;
    // The colour is kept as the terminal wrote it, not in a normalized form; an unknown entry is
    // the empty string.
    EXPECT_EQ(replies.Entry(c.entry), c.colour) << c.name;
    EXPECT_EQ(replies.OtherInput(), c.otherInput) << c.name;
  }
}

TEST(PaletteReplies, TextAreaSizeInPixels) {
  // The size request is followed by DA1 as well, so the same completion rule serves both queries.
  EXPECT_EQ(PixelSizeQuery(), "\x1b[14t\x1b[c");
  struct Case {
    const char* name;
    std::string reply;
    int width, height;
    bool otherInput;
  };
  // The report gives height before width: 4;780;1200 is 1200 wide and 780 high. Reports of another
  // kind, with too few numbers or with a zero, leave the size at zero and count as other input.
  const Case cases[] = {
      {"VTE's answer", "\x1b[4;780;1200t\x1b[?65;1;9c", 1200, 780, false},
      {"split across reads, after a palette reply", "\x1b]4;1;rgb:0/0/0\a\x1b[4;493;880t\x1b[?62c", 880, 493, false},
      {"no answer but DA1", "\x1b[?1c", 0, 0, false},
      {"one number is no answer", "\x1b[4;780t\x1b[?1c", 0, 0, true},
      {"another window report is no answer", "\x1b[8;60;200t\x1b[?1c", 0, 0, true},
      {"a zero size is no answer", "\x1b[4;0;1200t\x1b[?1c", 0, 0, true},
  };
  for (const auto& c : cases) {
    PaletteReplies replies;
    // Cutting in the middle makes the parser keep an unfinished sequence from one Feed to the
    // next.
    const size_t half = c.reply.size() / 2;
    replies.Feed(c.reply.substr(0, half));
    replies.Feed(c.reply.substr(half));
    EXPECT_TRUE(replies.Complete()) << c.name;
    EXPECT_EQ(replies.TextAreaWidth(), c.width) << c.name;
    EXPECT_EQ(replies.TextAreaHeight(), c.height) << c.name;
    EXPECT_EQ(replies.OtherInput(), c.otherInput) << c.name;
  }
}

TEST(PaletteReplies, RepliesWithoutIndexNameEntriesOnlyWhenAllCame) {
  PaletteReplies all;
  // Without indices a reply can be matched to an entry by its position alone, and that holds just
  // when none is missing. The red digit n % 10 shows the place in the sequence: reply 255 must end
  // up as 5.
  for (int n = 0; n < kPaletteEntries; ++n) all.Feed("\x1b]4;rgb:" + std::to_string(n % 10) + "/0/0\a");
  all.Feed("\x1b[?1c");
  EXPECT_EQ(all.Entry(0), "rgb:0/0/0");
  EXPECT_EQ(all.Entry(255), "rgb:5/0/0");
}

TEST(PaletteReplies, QueryAndRestore) {
  const std::string query = PaletteQuery();
  // Checks the first query and, below, the last one with the DA1 request behind it. The lengths 9
  // and 14 are those of the expected strings.
  EXPECT_EQ(query.substr(0, 9), "\x1b]4;0;?\x1b\\");
  EXPECT_EQ(query.substr(query.size() - 14), "\x1b]4;255;?\x1b\\\x1b[c");

  // Entries answered are written back as given; the others are reset.
  PaletteReplies some;
  some.Feed("\x1b]4;0;rgb:0000/0000/0000\x1b\\\x1b]4;255;rgb:eeee/eeee/eeee\a\x1b[?1c");
  // The resets of `first` to `last`, seven a sequence.
  const auto resets = [](int first, int last) {
    std::string out;
    for (int n = first; n <= last; ++n) {
      if ((n - first) % 7 == 0) out += "\x1b]104";
      out += ";" + std::to_string(n);
      if ((n - first) % 7 == 6 || n == last) out += "\x1b\\";
    }
    return out;
  };
  // Known entries come first and share a sequence although their indices are far apart; the gap
  // from 1 to 254 is reset.
  EXPECT_EQ(PaletteRestore(some), "\x1b]4;0;rgb:0000/0000/0000;255;rgb:eeee/eeee/eeee\x1b\\" + resets(1, 254));
  // With no answers at all, the whole palette goes back to the terminal's defaults.
  EXPECT_EQ(PaletteRestore(PaletteReplies{}), resets(0, 255));
  // Eight known entries: two sequences.
  PaletteReplies eight;
  for (int n = 0; n < 8; ++n) eight.Feed("\x1b]4;" + std::to_string(n) + ";rgb:" + std::to_string(n) + "/0/0\a");
  eight.Feed("\x1b[?1c");
  EXPECT_EQ(PaletteRestore(eight), "\x1b]4;0;rgb:0/0/0;1;rgb:1/0/0;2;rgb:2/0/0;3;rgb:3/0/0;4;rgb:4/0/0;5;rgb:5/0/0;6;rgb:6/0/0\x1b\\"
                                   "\x1b]4;7;rgb:7/0/0\x1b\\" + resets(8, 255));
}

// A channel may have one to four hex digits and is scaled from its own full range to 255: 8 of f
// gives 136, 123 of fff gives 18.1, so 18, and 800 of fff gives 127.5 and a little, so 128. Taking
// the leading digits instead would turn 8 into 128.
TEST(PaletteReplies, ReplyColoursInEightBits) {
  struct Case {
    const char* colour;
    bool parsed;
    Rgb8 rgb;
  };
  const Case cases[] = {
      {"rgb:ffff/0000/8080", true, {255, 0, 128}}, {"rgb:ff/00/80", true, {255, 0, 128}},
      {"rgb:f/0/8", true, {255, 0, 136}},          {"rgb:123/fff/000", true, {18, 255, 0}},
      {"rgb:d3d3/0000/0101", true, {211, 0, 1}},   {"rgb:800/8000/7f7f", true, {128, 128, 127}},
      {"#ff0000", false, {}},
      {"rgb:12345/0/0", false, {}},                {"", false, {}},
  };
  for (const auto& c : cases) {
    Rgb8 rgb{};
    EXPECT_EQ(ParseReplyColour(c.colour, &rgb), c.parsed) << c.colour;
    // The colour is compared on success alone; nothing is expected of it after a failed parse.
    if (c.parsed) {
      EXPECT_EQ(rgb, c.rgb) << c.colour;
    }
  }
}

// The check that the terminal applies a set: one sequence of seven entries, each unlike the
// terminal's own colour, then the last one's query and DA1; the answer must be the colour sent.
TEST(PaletteReplies, ProbeTellsATerminalThatAppliesSetsFromOneThatIgnoresThem) {
  PaletteReplies own;
  // Gives the terminal one and the same colour in all entries, so a single comparison below can
  // show that the probe differs from it.
  for (int n = 0; n < kPaletteEntries; ++n) own.Feed("\x1b]4;" + std::to_string(n) + ";rgb:0000/0000/d3d3\x1b\\");
  own.Feed("\x1b[?1c");
  const PaletteProbe probe(own);
  const std::string bytes = probe.Bytes();
  ASSERT_EQ(bytes.substr(0, 6), "\x1b]4;1;");
  // Each entry set has two semicolons and so has the query, which makes 2 * 7 + 2 = 16. Together
  // with the check of the first bytes this shows that one sequence carries seven entries, from 1
  // to 7.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ';'), 2 * kEntriesPerSequence + 2);
  EXPECT_EQ(bytes.substr(bytes.size() - 14), "\x1b\\\x1b]4;7;?\x1b\\\x1b[c");
  // If a sent colour equalled the terminal's own, a terminal that ignores the set would answer as
  // if it had applied it.
  for (const Rgb8 sent : probe.sent) EXPECT_FALSE(sent == (Rgb8{0, 0, 211}));
  const Rgb8 last = probe.sent.back();
  char applied[64], eightBits[64];
  // Doubling the byte is the 16-bit form of an 8-bit channel: d3 becomes d3d3. Both widths must be
  // accepted as the colour sent.
  std::snprintf(applied, sizeof applied, "\x1b]4;7;rgb:%02x%02x/%02x%02x/%02x%02x\x1b\\\x1b[?1c", last.red, last.red,
                last.green, last.green, last.blue, last.blue);
  std::snprintf(eightBits, sizeof eightBits, "\x1b]4;7;rgb:%02x/%02x/%02x\a\x1b[?1c", last.red, last.green, last.blue);
  struct Case {
    const char* name;
    std::string answer;
    bool applied;
  };
  const Case cases[] = {
      {"applied, 16 bits a channel", applied, true},
      {"applied, 8 bits a channel", eightBits, true},
      {"ignored: the terminal's own colour", "\x1b]4;7;rgb:0000/0000/d3d3\x1b\\\x1b[?1c", false},
      {"no answer but DA1", "\x1b[?1c", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    PaletteReplies answers;
    answers.Feed(c.answer);
    EXPECT_EQ(probe.Applied(answers), c.applied) << c.name;
  }
}

// The encoder weighs moves and pen changes by their lengths: each length must be the bytes
// written for it, and the looked-up move lengths the exact ones, also where the cursor or the
// cell is beyond the table (a terminal wider or taller than 1023 cells).
TEST(EscapeSequences, LengthsAreTheBytesWritten) {
  using namespace cell_encoding;
  // Zero-based positions around the points where the one-based number gains a digit (8 and 9, 98
  // and 99, 998 and 999) and around the table's edge at 1023.
  const int places[] = {0, 1, 2, 8, 9, 10, 98, 99, 100, 998, 999, 1021, 1022, 1023, 1024, 1500, 2100};
  int wrong = 0;
  // The loops try 17 places to the fourth power, 83,521 moves for either setting, so mismatches
  // are counted and just the first five are reported.
  const auto expect = [&wrong](bool same, const std::string& what) {
    if (!same && ++wrong <= 5) ADD_FAILURE() << what;
  };
  for (const bool controls : {false, true}) {
    for (const int fromRow : places) {
      for (const int fromColumn : places) {
        for (const int row : places) {
          for (const int column : places) {
            const std::string where = std::to_string(fromRow) + ',' + std::to_string(fromColumn) + " to " +
                                      std::to_string(row) + ',' + std::to_string(column);
            const Move move = ShortestMove(fromRow, fromColumn, row, column, controls);
            const Sequence bytes = MoveSequence(move, fromRow, fromColumn, row, column, controls);
            expect(bytes.size == move.length, "move " + where + (controls ? " with controls" : ""));
            // The lookup is compared only for moves that may use controls, the kind it holds
            // lengths for.
            if (controls) expect(ControlMoveLength(fromRow, fromColumn, row, column) == move.length, "lookup " + where);
          }
        }
      }
    }
    // A position of -1 stands for an unknown cursor, from which the written move must still match
    // its computed length.
    const Move fromNowhere = ShortestMove(-1, -1, 7, 12, controls);
    expect(MoveSequence(fromNowhere, -1, -1, 7, 12, controls).size == fromNowhere.length, "move from nowhere");
  }
  EXPECT_EQ(wrong, 0);

  struct Pen {
    ColourMode mode;
    CellColour colour;
  };
  // Values on both sides of each change in code length: index 7 to 8, where the background goes
  // from 47 to 100, 15 to 16, where 38;5 begins, and 99 to 100. The 24-bit values mix channels of
  // one, two and three digits, as 0x640009 is 100, 0, 9.
  const Pen pens[] = {{ColourMode::Indexed, 0},         {ColourMode::Indexed, 7},    {ColourMode::Indexed, 8},
                      {ColourMode::Indexed, 15},        {ColourMode::Indexed, 16},   {ColourMode::Indexed, 99},
                      {ColourMode::Indexed, 100},       {ColourMode::Indexed, 255},  {ColourMode::Indexed, kTrueBlack},
                      {ColourMode::Palette256, 9},      {ColourMode::Palette256, 231}, {ColourMode::Rgb24, 0},
                      {ColourMode::Rgb24, 0x0a0b0c},    {ColourMode::Rgb24, 0xffffff}, {ColourMode::Rgb24, 0x640009}};
  for (const Pen& pen : pens) {
    for (const bool foreground : {true, false}) {
      char bytes[32];
      // PutColour returns the end of what it wrote, so the difference is the number of bytes
      // without the enclosing escape and letter.
      const int length = static_cast<int>(PutColour(bytes, pen.colour, pen.mode, foreground) - bytes);
      EXPECT_EQ(ColourLength(pen.colour, pen.mode, foreground), length)
          << std::string(bytes, length) << (foreground ? " foreground" : " background");
      // An unknown colour on one side means that side is not to be set, which leaves a sequence
      // with a single code.
      const PenSequence one(foreground ? pen.colour : kUnknownColour, foreground ? kUnknownColour : pen.colour, pen.mode);
      EXPECT_EQ(PenLength(length), one.size) << std::string(bytes, length);
    }
    // Both colours in one sequence share the escape and the final letter and add a semicolon:
    // 91;104 takes nine bytes in all.
    const PenSequence both(pen.colour, 200, pen.mode);
    EXPECT_EQ(PenLength(ColourLength(pen.colour, pen.mode, true), ColourLength(200, pen.mode, false)), both.size)
        << std::string(both.bytes, both.size);
  }
}

TEST(CellEncoder, NearestPaletteColour) {
  struct Case {
    Rgb8 colour;
    // Cube entries are 16 + 36r + 6g + b over the levels 0, 95, 135, 175, 215 and 255, so {95,
    // 135, 175} is 16 + 36 + 12 + 3 = 67. Greys are 232 and up in steps of ten from 8, so 128 is
    // 232 + 12 = 244.
    int index;
  };
  // Exact entries, greys, and dark saturated colours, which by RGB distance went to the grey
  // ramp (60,0,0 -> 234, 70,10,10 -> 235) and by OKLab stay red; a very dark one is nearer a grey.
  const Case cases[] = {{{0, 0, 0}, 16},         {{255, 255, 255}, 231}, {{255, 0, 0}, 196},
                        {{0, 0, 255}, 21},       {{95, 135, 175}, 67},   {{128, 128, 128}, 244},
                        {{8, 8, 8}, 232},        {{238, 238, 238}, 255}, {{100, 100, 100}, 241},
                        {{0, 0, 120}, 18},       {{60, 0, 0}, 52},       {{70, 10, 10}, 52},
                        {{95, 0, 0}, 52},        {{44, 0, 0}, 233}};
  const OklabPalette palette;
  for (const auto& c : cases) {
    EXPECT_EQ(NearestPaletteColour(c.colour, palette), c.index) << int(c.colour.red) << ',' << int(c.colour.green) << ','
                                                              << int(c.colour.blue);
  }
}

// The nearest of entries 16-255 by OKLab distance, searched among all 240: the search near the
// colour's own cube levels and lightness finds the same on a grid of colours.
TEST(CellEncoder, NearestPaletteColourIsTheNearestOfAll) {
  const OklabPalette palette;
  int misses = 0;
  // Steps of five reach both 0 and 255: 52 levels a channel, 140,608 colours.
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 5) {
        const Rgb8 colour{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        const Oklab target = palette.Convert(colour);
        float best = 1e9f;
        for (int n = 16; n < 256; ++n) best = std::min(best, OklabDistance(target, palette.entries[n]));
        const float found = OklabDistance(target, palette.entries[NearestPaletteColour(colour, palette)]);
        // Compares distances instead of indices, so an equally near entry is accepted, and allows
        // for float rounding.
        if (found > best + 1e-6f && ++misses <= 5) ADD_FAILURE() << r << ',' << g << ',' << b << ": " << found << " > " << best;
      }
    }
  }
}

// Each half-cell of the 256- and 16-colour modes is the nearest entry to that half's mean, on a
// picture of thousands of distinct means a frame (the search is kept for means met before).
TEST(CellEncoder, EveryHalfCellIsTheNearestEntryToItsMean) {
  std::vector<uint8_t> pixels(kScreenPixels);
  // The cast wraps the sum at 256, which spreads all indices over the picture and makes
  // neighbouring half-cells differ.
  for (int i = 0; i < kScreenPixels; ++i) pixels[i] = static_cast<uint8_t>((i % kScreenWidth) * 7 + (i / kScreenWidth) * 3);
  Picture picture{pixels.data(), {}, kWholeScreen, true};
  for (int n = 0; n < 256; ++n) picture.palette[n] = {static_cast<uint8_t>(n), static_cast<uint8_t>(255 - n), static_cast<uint8_t>(n * 5)};
  TerminalShadow shadow;
  shadow.Reset({200, 60});
  const Rect area = shadow.area;
  std::vector<Cell> means(static_cast<size_t>(area.width)), named(means.size());
  for (const ColourMode mode : {ColourMode::Palette256, ColourMode::Standard16}) {
    // A 24-bit sampler yields the means themselves as 0xRRGGBB. Both samplers are given the same
    // picture and area, so their results can be compared cell by cell.
    cell_encoding::CellSampler exact(picture, {ColourMode::Rgb24, true}, area, shadow.sampling);
    cell_encoding::CellSampler sampler(picture, {mode, true}, area, shadow.sampling);
    int wrong = 0;
    for (int row = area.y; row < area.y + area.height; ++row) {
      // The end column is exclusive and results are stored from index 0, so one picture row fits
      // the buffers exactly.
      exact.SampleRow(row, area.x, area.x + area.width, means.data());
      sampler.SampleRow(row, area.x, area.x + area.width, named.data());
      for (size_t i = 0; i < means.size(); ++i) {
        for (const auto& [mean, entry] : {std::pair{means[i].upper, named[i].upper}, std::pair{means[i].lower, named[i].lower}}) {
          const Rgb8 colour{static_cast<uint8_t>(mean >> 16), static_cast<uint8_t>(mean >> 8), static_cast<uint8_t>(mean)};
          // A direct search for this one mean is the reference for the sampler's answer, which may
          // come from an earlier search.
          const CellColour nearest = mode == ColourMode::Palette256 ? NearestPaletteColour(colour, shadow.sampling.oklab)
                                                                  : NearestStandardColour(colour, shadow.sampling.oklab);
          if (entry != nearest && ++wrong <= 3) ADD_FAILURE() << static_cast<int>(mode) << " row " << row << ": " << entry << " for " << nearest;
        }
      }
    }
  }
}

TEST(CellEncoder, NearestStandardColour) {
  struct Case {
    Rgb8 colour;
    int index;
  };
  // Beside exact entries there are colours between them: 100,0,0 stays red instead of falling to
  // black, 20,20,20 does become black, and a lighter blue moves from 4 to 12.
  const Case cases[] = {{{0, 0, 0}, 0},         {{205, 0, 0}, 1},       {{255, 255, 255}, 15}, {{229, 229, 229}, 7},
                        {{128, 128, 128}, 8},   {{0, 0, 255}, 4},       {{80, 80, 255}, 12},   {{255, 255, 80}, 11},
                        {{20, 20, 20}, 0},      {{100, 0, 0}, 1},       {{0, 200, 200}, 6}};
  const OklabPalette palette;
  for (const auto& c : cases) {
    EXPECT_EQ(NearestStandardColour(c.colour, palette), c.index) << int(c.colour.red) << ',' << int(c.colour.green) << ','
                                                               << int(c.colour.blue);
  }
}

TEST(TerminalDisplay, ColourModeFollowsChoiceThenPaletteAnswerThenColourterm) {
  struct Case {
    ColourChoice choice;
    const char* colorterm;
    int terminfoColours;
    bool paletteTakes;
    ColourMode mode;
  };
  // An explicit choice wins over everything. Under Auto, a terminal that takes palette entries
  // gets indexed mode; otherwise a terminfo count from 0 to 16 means the sixteen standard colours,
  // even with COLORTERM set. After that "truecolor" or "24bit" selects 24-bit, and other values or
  // none select 256 colours. A count of -1 is unknown, not small.
  const Case cases[] = {
      {ColourChoice::Auto, "truecolor", 256, false, ColourMode::Rgb24},
      {ColourChoice::Auto, "24bit", -1, false, ColourMode::Rgb24},
      {ColourChoice::Auto, nullptr, 256, false, ColourMode::Palette256},
      {ColourChoice::Auto, "yes", 16777216, false, ColourMode::Palette256},
      {ColourChoice::Auto, nullptr, -1, false, ColourMode::Palette256},
      {ColourChoice::Auto, "truecolor", 256, true, ColourMode::Indexed},
      {ColourChoice::Auto, nullptr, 8, true, ColourMode::Indexed},
      // screen, linux, xterm's own entry: 8 or 16, whatever COLORTERM came from outside
      {ColourChoice::Auto, nullptr, 8, false, ColourMode::Standard16},
      {ColourChoice::Auto, "truecolor", 8, false, ColourMode::Standard16},
      {ColourChoice::Auto, nullptr, 16, false, ColourMode::Standard16},
      {ColourChoice::Auto, nullptr, 0, false, ColourMode::Standard16},
      {ColourChoice::Palette256, "truecolor", 8, true, ColourMode::Palette256},
      {ColourChoice::Rgb24, nullptr, 8, true, ColourMode::Rgb24},
      {ColourChoice::Standard16, "truecolor", 256, true, ColourMode::Standard16},
      {ColourChoice::Indexed, "truecolor", 8, false, ColourMode::Indexed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseColourMode(c.choice, c.colorterm, c.terminfoColours, c.paletteTakes), c.mode)
        << static_cast<int>(c.choice) << ' ' << (c.colorterm ? c.colorterm : "unset") << ' ' << c.terminfoColours << ' '
        << c.paletteTakes;
  }
}

// A compiled terminfo entry: the header, names, booleans, numbers (2 or 4 bytes) and no strings.
std::string TerminfoEntry(int magic, const std::string& names, int booleans, const std::vector<int>& numbers) {
  // The magic number decides the width of the numbers: octal 0432 marks 16-bit ones, 01036 marks
  // 32-bit ones.
  const size_t width = magic == 0432 ? 2 : 4;
  std::string entry;
  // Writes the lowest byte first. A value of -1 comes out as all FF bytes, the mark of an absent
  // number.
  const auto put = [&entry](int64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) entry += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  // Six 16-bit fields. The length of the names includes their closing null, and the two zeros say
  // that there are no strings.
  for (const int header : {magic, static_cast<int>(names.size() + 1), booleans, static_cast<int>(numbers.size()), 0, 0}) put(header, 2);
  entry += names + '\0';
  entry.append(static_cast<size_t>(booleans), '\1');
  // Numbers start at an even offset. For "dumb" with two booleans, 12 + 5 + 2 = 19, so one padding
  // byte follows.
  if (entry.size() % 2 != 0) entry += '\0';
  for (const int number : numbers) put(number, width);
  return entry;
}

TEST(TerminalDisplay, TerminfoColourCount) {
  // cols, it, lines and ten more numbers, then colours (the 14th).
  const auto numbers = [](int colours) {
    std::vector<int> n(13, -1);
    n[0] = 80, n[2] = 24;
    n.push_back(colours);
    return n;
  };
  struct Case {
    const char* name;
    std::string entry;
    int colours;
  };
  // The entry cut to 60 bytes still has its header and its first number, at offset 58, but ends
  // long before the colours at 84. It must give -1, not a read past the end.
  const Case cases[] = {
      {"16-bit numbers, 8 colours", TerminfoEntry(0432, "screen|GNU screen", 38, numbers(8)), 8},
      {"16-bit numbers, even names: no padding", TerminfoEntry(0432, "xterm-256colo", 37, numbers(256)), 256},
      {"32-bit numbers, 16777216 colours", TerminfoEntry(01036, "xterm-direct", 37, numbers(16777216)), 16777216},
      {"colours absent (-1)", TerminfoEntry(0432, "dumb", 2, numbers(-1)), -1},
      {"fewer numbers than colours", TerminfoEntry(0432, "vt52", 2, {80, -1, 24}), -1},
      {"cut short", TerminfoEntry(0432, "screen", 38, numbers(8)).substr(0, 60), -1},
      {"bad magic", TerminfoEntry(0433, "screen", 38, numbers(8)), -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(TerminfoColours(c.entry), c.colours) << c.name;
}

// Entries found where ncurses finds them: $TERMINFO first, in a directory named by the first
// letter or by its hex code, then Debian's own.
TEST(TerminalDisplay, TerminfoEntriesWhereNcursesLooks) {
  // A writable array, because mkdtemp replaces the X's in place with the name it created.
  char directory[] = "/tmp/terminfo-test-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string own = directory;
  // 6f is the hex code of the letter o, the first of "own-term"; the other entry is filed under
  // its plain first letter.
  ASSERT_EQ(std::system(("mkdir -p " + own + "/6f " + own + "/x").c_str()), 0);
  const auto write = [](const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };
  std::vector<int> numbers(13, -1);
  numbers.push_back(88);
  write(own + "/6f/own-term", TerminfoEntry(0432, "own-term", 1, numbers));
  numbers.back() = 16;
  write(own + "/x/xterm", TerminfoEntry(0432, "xterm", 1, numbers));
  // The counts 88 and 16 tell whose entry was read: the system's xterm has 8, so 16 can come only
  // from this directory.
  setenv("TERMINFO", directory, 1);
  EXPECT_EQ(TerminfoColours(ReadTerminfoEntry("own-term")), 88);
  EXPECT_EQ(TerminfoColours(ReadTerminfoEntry("xterm")), 16);
  // The environment belongs to the whole process, so the variable has to go before the lookups in
  // the system's database below and before later tests.
  unsetenv("TERMINFO");
  std::system(("rm -r " + own).c_str());
  if (ReadTerminfoEntry("xterm").empty()) GTEST_SKIP() << "no terminfo database here";
  struct Case {
    const char* term;
    int colours;
  };
  // A name that is not in the database reads as an empty entry, which counts as -1. So does a name
  // with a slash, which must not lead to a file outside the database.
  const Case cases[] = {{"xterm", 8}, {"xterm-256color", 256}, {"screen", 8}, {"linux", 8}, {"no-such-terminal", -1}, {"../x/xterm", -1}};
  for (const auto& c : cases) EXPECT_EQ(TerminfoColours(ReadTerminfoEntry(c.term)), c.colours) << c.term;
}

TEST(TerminalDisplay, AsksForThePaletteOutsideTmuxAndTheLinuxConsole) {
  struct Case {
    ColourChoice choice;
    const char* term;
    const char* tmux;
    bool asks;
  };
  // Under Auto the query is left out inside tmux and on the Linux console; an empty TMUX counts as
  // not being inside. An explicit indexed mode asks even in tmux, and modes that do not load the
  // palette have no reason to ask.
  const Case cases[] = {
      {ColourChoice::Auto, "xterm-256color", nullptr, true},
      {ColourChoice::Auto, "xterm-256color", "", true},
      {ColourChoice::Auto, "tmux-256color", "/tmp/tmux-0/default,123,0", false},
      {ColourChoice::Auto, "linux", nullptr, false},
      {ColourChoice::Indexed, "tmux-256color", "/tmp/tmux-0/default,123,0", true},
      {ColourChoice::Rgb24, "xterm-256color", nullptr, false},
      {ColourChoice::Palette256, "xterm-256color", nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AskForPalette(c.choice, c.term, c.tmux), c.asks) << static_cast<int>(c.choice) << ' ' << c.term;
  }
}

}  // namespace

TEST(TerminalDisplay, StalePixelSizeAfterAResizeKeepsTheCellShape) {
  // Cells here are 1204 / 200 = 6.02 pixels wide and 784 / 60 = 13.07 high.
  const CellGrid start{200, 60, 1204, 784};
  struct Case {
    const char* what;
    // Pixels that stay the same while the cells change shape are taken as stale and computed anew:
    // 119 * 1204 / 200 gives 716, and 80 * 784 / 60 gives 1045. With the larger font both cell
    // sides double, the shape is kept and the report stands. Zero pixels stay zero.
    CellGrid reported, expected;
  } const cases[] = {
      {"mosh: fewer columns, the start's pixels", {119, 60, 1204, 784}, {119, 60, 716, 784}},
      {"mosh: more rows, the start's pixels", {200, 80, 1204, 784}, {200, 80, 1204, 1045}},
      {"a real resize: pixels follow", {119, 60, 716, 784}, {119, 60, 716, 784}},
      {"a larger font in the same window", {100, 30, 1204, 784}, {100, 30, 1204, 784}},
      {"nothing changed", start, start},
      {"no pixel size", {119, 60, 0, 0}, {119, 60, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithStalePixelsMended(c.reported, start, start), c.expected) << c.what;
  }
  // A second resize under mosh keeps the shape mended the first time.
  const CellGrid mended = WithStalePixelsMended({119, 60, 1204, 784}, start, start);
  // The previous size is given twice, as reported and as mended. The width is worked out from the
  // mended one, 150 * 716 / 119 = 902.5, cut to 902; from the start's size it would have been 903.
  EXPECT_EQ(WithStalePixelsMended({150, 60, 1204, 784}, {119, 60, 1204, 784}, mended), (CellGrid{150, 60, 902, 784}));
}
