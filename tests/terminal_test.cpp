#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screen/terminal/cell_encoder.h"
#include "screen/terminal/terminal_backend.h"

namespace {

// A 10 x 4 grid holds a 10 x 8 pixel picture: each cell half covers exactly 32 x 25 pixels.
constexpr CellGrid kSmallGrid{10, 4};
const std::string kBegin = "\x1b[?2026h", kEnd = "\x1b[?2026l";

struct Frames {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenPixels, 0);
  Picture picture{pixels.data(), {}, kWholeScreen, true};
  ScreenState screen;
  CellStyle style;

  explicit Frames(CellStyle cellStyle = {}) : style(cellStyle) {
    picture.palette[1] = {255, 0, 0};
    picture.palette[2] = {255, 255, 255};
    screen.Reset(kSmallGrid);
  }
  void Fill(Rect rect, uint8_t index) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) std::memset(&pixels[y * kScreenWidth + rect.x], index, rect.width);
  }
  std::string Encode(Rect changed, bool paletteChanged) {
    picture.changedPixels = changed;
    picture.paletteChanged = paletteChanged;
    std::string out;
    EncodeFrame(picture, style, screen, out);
    return out;
  }
};

std::string Spaces(int n) { return std::string(n, ' '); }

TEST(CellEncoder, WritesOnlyWhatChangedWithShortMovesAndNoRepeatedColours) {
  Frames frames;
  // The first frame draws every cell: black spaces, one colour code.
  EXPECT_EQ(frames.Encode(kWholeScreen, true), kBegin + "\x1b[H\x1b[48;2;0;0;0m" + Spaces(10) + "\x1b[2H" + Spaces(10) +
                                                   "\x1b[3H" + Spaces(10) + "\x1b[4H" + Spaces(10) + kEnd);
  EXPECT_EQ(frames.Encode({0, 0, 0, 0}, false), "") << "nothing changed";
  // The upper half of cell (row 1, column 2) turns red: one move, one colour, one cell.
  frames.Fill({64, 50, 32, 25}, 1);
  EXPECT_EQ(frames.Encode({64, 50, 32, 25}, false), kBegin + "\x1b[2;3H\x1b[38;2;255;0;0m\u2580" + kEnd);
  // Pixels rewritten with the same values: the cells compare equal, nothing is sent.
  EXPECT_EQ(frames.Encode({0, 0, 320, 200}, false), "");
  // Four red pixels of a black half-cell's 800 move its mean by less than half a DAC step
  // (0 -> 1.3 of 255): the adapter could not show that, nothing is sent.
  frames.Fill({0, 150, 4, 1}, 1);
  EXPECT_EQ(frames.Encode({0, 150, 4, 1}, false), "");
  frames.Fill({0, 150, 4, 1}, 0);
  // Two cells of one row: the second is reached by a relative move.
  frames.Fill({32, 0, 32, 25}, 2);
  frames.Fill({192, 0, 32, 25}, 2);
  EXPECT_EQ(frames.Encode({32, 0, 192, 25}, false),
            kBegin + "\x1b[1;2H\x1b[38;2;255;255;255m\u2580\x1b[4C\u2580" + kEnd);
  // A palette change redraws every cell of the picture; pen colours carry over.
  frames.Fill({32, 0, 32, 25}, 0);
  frames.Fill({192, 0, 32, 25}, 0);
  frames.Encode({32, 0, 192, 25}, false);
  frames.picture.palette[0] = {0, 0, 65};
  EXPECT_EQ(frames.Encode({0, 0, 0, 0}, true), kBegin + "\x1b[H\x1b[48;2;0;0;65m" + Spaces(10) + "\x1b[2H  " +
                                                   "\x1b[38;2;255;0;0m\u2580" + Spaces(7) + "\x1b[3H" + Spaces(10) +
                                                   "\x1b[4H" + Spaces(10) + kEnd);
}

TEST(CellEncoder, ColourModesGlyphsAndAveraging) {
  struct Case {
    const char* name;
    CellStyle style;
    Rect red;  // filled with red on black
    std::string cell;
  };
  const Case cases[] = {
      {"256 colours", {ColorMode::Palette256, true}, {0, 0, 32, 25}, "\x1b[38;5;196;48;5;16m\u2580"},
      {"lower half", {ColorMode::TrueColor, true}, {0, 25, 32, 25}, "\x1b[38;2;0;0;0;48;2;255;0;0m\u2580"},
      {"whole cell", {ColorMode::TrueColor, true}, {0, 0, 32, 50}, "\x1b[48;2;255;0;0m "},
      {"a quarter across", {ColorMode::TrueColor, true}, {0, 0, 8, 25}, "\x1b[38;2;65;0;0;48;2;0;0;0m\u2580"},
      {"12 of 25 rows down", {ColorMode::TrueColor, true}, {0, 0, 32, 37}, "\x1b[38;2;255;0;0;48;2;121;0;0m\u2580"},
      {"no UTF-8: one colour a cell", {ColorMode::TrueColor, false}, {0, 0, 32, 37}, "\x1b[48;2;190;0;0m "},
  };
  for (const auto& c : cases) {
    Frames frames(c.style);
    frames.Fill(c.red, 1);
    const std::string out = frames.Encode(kWholeScreen, true);
    EXPECT_EQ(out.substr(0, kBegin.size() + 3 + c.cell.size()), kBegin + "\x1b[H" + c.cell) << c.name;
  }
}

TEST(CellEncoder, NearestPaletteColour) {
  struct Case {
    Rgb8 color;
    int index;
  };
  const Case cases[] = {{{0, 0, 0}, 16},       {{255, 255, 255}, 231}, {{255, 0, 0}, 196},
                        {{0, 0, 255}, 21},     {{95, 135, 175}, 67},   {{128, 128, 128}, 244},
                        {{8, 8, 8}, 232},      {{238, 238, 238}, 255}, {{100, 100, 100}, 241},
                        {{0, 0, 120}, 18}};
  for (const auto& c : cases) {
    EXPECT_EQ(NearestPaletteColor(c.color), c.index) << int(c.color.red) << ',' << int(c.color.green) << ','
                                                     << int(c.color.blue);
  }
}

TEST(CellEncoder, FitsFourByThreeCentred) {
  EXPECT_EQ(FitPicture({80, 24}), (CellArea{8, 0, 64, 24}));
  EXPECT_EQ(FitPicture({100, 40}), (CellArea{0, 1, 100, 38}));
  EXPECT_EQ(FitPicture({200, 60}), (CellArea{20, 0, 160, 60}));
  EXPECT_EQ(FitPicture({1, 1}), (CellArea{0, 0, 1, 0}));
}

TEST(TerminalDisplay, ColourModeFollowsChoiceThenColorterm) {
  EXPECT_EQ(ChooseColorMode(ColorChoice::Auto, "truecolor"), ColorMode::TrueColor);
  EXPECT_EQ(ChooseColorMode(ColorChoice::Auto, "24bit"), ColorMode::TrueColor);
  EXPECT_EQ(ChooseColorMode(ColorChoice::Auto, nullptr), ColorMode::Palette256);
  EXPECT_EQ(ChooseColorMode(ColorChoice::Auto, "yes"), ColorMode::Palette256);
  EXPECT_EQ(ChooseColorMode(ColorChoice::Palette256, "truecolor"), ColorMode::Palette256);
  EXPECT_EQ(ChooseColorMode(ColorChoice::TrueColor, nullptr), ColorMode::TrueColor);
}

}  // namespace
