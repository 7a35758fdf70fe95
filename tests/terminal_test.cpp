#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/terminal/cell_encoder.h"
#include "screen/terminal/palette_query.h"
#include "screen/terminal/terminal_backend.h"
#include "screen/vga.h"

namespace {

// A 10 x 4 grid holds a 10 x 8 pixel picture: each cell half covers exactly 32 x 25 pixels.
constexpr CellGrid kSmallGrid{10, 4};
const std::string kBegin = "\x1b[?2026h", kEnd = "\x1b[?2026l";

struct Frames {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenPixels, 0);
  Picture picture{pixels.data(), {}, kWholeScreen, true};
  TerminalShadow shadow;
  CellStyle style;

  explicit Frames(CellStyle cellStyle = {}) : style(cellStyle) {
    picture.palette[1] = {255, 0, 0};
    picture.palette[2] = {255, 255, 255};
    picture.nearestLevel = &kNearestDacLevel;
    shadow.Reset(kSmallGrid);
  }
  void Fill(Rect rect, uint8_t index) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) std::memset(&pixels[y * kScreenWidth + rect.x], index, rect.width);
  }
  std::string Encode(Rect changed, bool paletteChanged) {
    picture.changedPixels = changed;
    picture.paletteChanged = paletteChanged;
    std::string out;
    EncodeFrame(picture, style, shadow, out);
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
    bool dacLevels = true;  // false: a picture whose palette takes any intensity
  };
  const Case cases[] = {
      {"256 colours", {ColorMode::Palette256, true}, {0, 0, 32, 25}, "\x1b[38;5;196;48;5;16m\u2580"},
      {"lower half", {ColorMode::TrueColor, true}, {0, 25, 32, 25}, "\x1b[38;2;0;0;0;48;2;255;0;0m\u2580"},
      {"whole cell", {ColorMode::TrueColor, true}, {0, 0, 32, 50}, "\x1b[48;2;255;0;0m "},
      {"a quarter across", {ColorMode::TrueColor, true}, {0, 0, 8, 25}, "\x1b[38;2;65;0;0;48;2;0;0;0m\u2580"},
      {"12 of 25 rows down", {ColorMode::TrueColor, true}, {0, 0, 32, 37}, "\x1b[38;2;255;0;0;48;2;121;0;0m\u2580"},
      {"no UTF-8: one colour a cell", {ColorMode::TrueColor, false}, {0, 0, 32, 37}, "\x1b[48;2;190;0;0m "},
      {"any intensity: the mean as it is", {ColorMode::TrueColor, true}, {0, 0, 8, 25},
       "\x1b[38;2;64;0;0;48;2;0;0;0m\u2580", false},
  };
  for (const auto& c : cases) {
    Frames frames(c.style);
    if (!c.dacLevels) frames.picture.nearestLevel = nullptr;
    frames.Fill(c.red, 1);
    const std::string out = frames.Encode(kWholeScreen, true);
    EXPECT_EQ(out.substr(0, kBegin.size() + 3 + c.cell.size()), kBegin + "\x1b[H" + c.cell) << c.name;
  }
}

// Indexed mode on the 10 x 4 grid: each half-cell shows the pixel at its centre, (16 + 32c, 12 + 25h).
std::string LoadAll(const Picture& picture) {
  std::string out = "\x1b]4";
  char entry[32];
  for (int i = 0; i < 256; ++i) {
    const Rgb8 c = picture.palette[i];
    std::snprintf(entry, sizeof entry, ";%d;rgb:%02x/%02x/%02x", i, c.red, c.green, c.blue);
    out += entry;
  }
  return out + "\x1b\\";
}

TEST(CellEncoder, IndexedFirstFrameLoadsEveryEntryAndDrawsIndicesInBlackBars) {
  Frames frames({ColorMode::Indexed, true});
  frames.shadow.Reset({12, 4});  // the 10 x 4 picture from column 1, a black column each side
  frames.Fill({0, 0, 320, 100}, 2);
  const std::string black = "\x1b[48;2;0;0;0m ", white = "\x1b[48;5;2m" + Spaces(10), dark = "\x1b[48;5;0m" + Spaces(10);
  EXPECT_EQ(frames.Encode(kWholeScreen, true), kBegin + LoadAll(frames.picture) + "\x1b[H" + black + white + black +
                                                   "\x1b[2H " + white + black + "\x1b[3H " + dark + black +
                                                   "\x1b[4H " + dark + black + kEnd);
}

TEST(CellEncoder, IndexedSendsOnlyChangedEntriesAndCells) {
  struct Case {
    const char* name;
    void (*change)(Frames&);
    Rect changed;
    bool paletteChanged;
    std::string expected;
  };
  const Case cases[] = {
      {"palette change only: one OSC 4 of the changed entries, no cells",
       [](Frames& f) {
         f.picture.palette[1] = {0, 0, 252};
         f.picture.palette[200] = {4, 8, 255};
       },
       {0, 0, 0, 0}, true, kBegin + "\x1b]4;1;rgb:00/00/fc;200;rgb:04/08/ff\x1b\\" + kEnd},
      {"entries written with the values they had: nothing", [](Frames&) {}, {0, 0, 0, 0}, true, ""},
      {"pixels only: the cell, by index", [](Frames& f) { f.Fill({64, 50, 32, 25}, 1); }, {64, 50, 32, 25}, false,
       kBegin + "\x1b[2;3H\x1b[38;5;1m\u2580" + kEnd},
      {"a pixel between the sample points: nothing", [](Frames& f) { f.Fill({0, 0, 16, 12}, 1); }, {0, 0, 16, 12},
       false, ""},
      {"both: entries first, then the cells",
       [](Frames& f) {
         f.picture.palette[2] = {1, 2, 3};
         f.Fill({288, 150, 32, 50}, 2);
       },
       {288, 150, 32, 50}, true, kBegin + "\x1b]4;2;rgb:01/02/03\x1b\\\x1b[4;10H\x1b[48;5;2m " + kEnd},
      {"a resize: every entry and every cell again", [](Frames& f) { f.shadow.Reset(kSmallGrid); }, {0, 0, 0, 0},
       false,
       kBegin + LoadAll(Frames().picture) + "\x1b[H\x1b[48;5;0m" + Spaces(10) + "\x1b[2H" + Spaces(10) + "\x1b[3H" +
           Spaces(10) + "\x1b[4H" + Spaces(10) + kEnd},
  };
  for (const auto& c : cases) {
    Frames frames({ColorMode::Indexed, true});
    frames.Encode(kWholeScreen, true);
    c.change(frames);
    EXPECT_EQ(frames.Encode(c.changed, c.paletteChanged), c.expected) << c.name;
  }
}

TEST(CellEncoder, IndexedLeavesACellWhoseNewIndexHasTheSameColourUntilThePaletteTellsThemApart) {
  Frames frames({ColorMode::Indexed, true});
  frames.Encode(kWholeScreen, true);
  frames.Fill({0, 0, 32, 25}, 1);
  EXPECT_EQ(frames.Encode({0, 0, 32, 25}, false), kBegin + "\x1b[H\x1b[38;5;1m\u2580" + kEnd);
  // Index 3 is given index 1's colour and the pixels move to it: only the entry is sent.
  frames.picture.palette[3] = frames.picture.palette[1];
  frames.Fill({0, 0, 32, 25}, 3);
  EXPECT_EQ(frames.Encode({0, 0, 32, 25}, true), kBegin + "\x1b]4;3;rgb:ff/00/00\x1b\\" + kEnd);
  // Index 1 changes colour: the cell, still showing index 1, is drawn with index 3.
  frames.picture.palette[1] = {0, 0, 255};
  EXPECT_EQ(frames.Encode({0, 0, 0, 0}, true),
            kBegin + "\x1b]4;1;rgb:00/00/ff\x1b\\\x1b[H\x1b[38;5;3m\u2580" + kEnd);
}

TEST(CellEncoder, IndexedDrawsWithThePensIndexWhenItHasTheColour) {
  Frames frames({ColorMode::Indexed, true});
  frames.Encode(kWholeScreen, true);
  frames.Fill({0, 0, 32, 25}, 1);
  frames.Encode({0, 0, 32, 25}, false);
  frames.picture.palette[3] = frames.picture.palette[1];
  frames.Encode({0, 0, 0, 0}, true);
  // The next cell's pixels are index 3, red like the pen's index 1: no pen change.
  frames.Fill({32, 0, 32, 25}, 3);
  EXPECT_EQ(frames.Encode({32, 0, 32, 25}, false), kBegin + "\u2580" + kEnd);
  // Index 1 turns blue: the first cell is right as it is, the second gets its own index.
  frames.picture.palette[1] = {0, 0, 255};
  EXPECT_EQ(frames.Encode({0, 0, 0, 0}, true),
            kBegin + "\x1b]4;1;rgb:00/00/ff\x1b\\\x1b[D\x1b[38;5;3m\u2580" + kEnd);
}

TEST(PaletteReplies, ReadsBothReplyFormsEitherTerminatorAndTellsKeysApart) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    bool complete;
    int answered;
    int entry;  // an entry to look at, and what it must hold
    std::string colour;
    bool otherInput;
  };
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
    EXPECT_EQ(replies.Entry(c.entry), c.colour) << c.name;
    EXPECT_EQ(replies.OtherInput(), c.otherInput) << c.name;
  }
}

TEST(PaletteReplies, RepliesWithoutIndexNameEntriesOnlyWhenAllCame) {
  PaletteReplies all;
  for (int n = 0; n < kPaletteEntries; ++n) all.Feed("\x1b]4;rgb:" + std::to_string(n % 10) + "/0/0\a");
  all.Feed("\x1b[?1c");
  EXPECT_EQ(all.Entry(0), "rgb:0/0/0");
  EXPECT_EQ(all.Entry(255), "rgb:5/0/0");
}

TEST(PaletteReplies, QueryAndRestore) {
  const std::string query = PaletteQuery();
  EXPECT_EQ(query.substr(0, 9), "\x1b]4;0;?\x1b\\");
  EXPECT_EQ(query.substr(query.size() - 14), "\x1b]4;255;?\x1b\\\x1b[c");

  // Entries answered are written back as given; the others are reset.
  PaletteReplies some;
  some.Feed("\x1b]4;0;rgb:0000/0000/0000\x1b\\\x1b]4;255;rgb:eeee/eeee/eeee\a\x1b[?1c");
  std::string middle;  // ";1;2;...;254"
  for (int n = 1; n < 255; ++n) middle.append(";").append(std::to_string(n));
  EXPECT_EQ(PaletteRestore(some),
            "\x1b]4;0;rgb:0000/0000/0000;255;rgb:eeee/eeee/eeee\x1b\\\x1b]104" + middle + "\x1b\\");
  EXPECT_EQ(PaletteRestore(PaletteReplies{}), "\x1b]104;0" + middle + ";255\x1b\\");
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

TEST(TerminalDisplay, ColourModeFollowsChoiceThenPaletteAnswerThenColorterm) {
  struct Case {
    ColorChoice choice;
    const char* colorterm;
    bool paletteAnswered;
    ColorMode mode;
  };
  const Case cases[] = {
      {ColorChoice::Auto, "truecolor", false, ColorMode::TrueColor},
      {ColorChoice::Auto, "24bit", false, ColorMode::TrueColor},
      {ColorChoice::Auto, nullptr, false, ColorMode::Palette256},
      {ColorChoice::Auto, "yes", false, ColorMode::Palette256},
      {ColorChoice::Auto, "truecolor", true, ColorMode::Indexed},
      {ColorChoice::Auto, nullptr, true, ColorMode::Indexed},
      {ColorChoice::Palette256, "truecolor", true, ColorMode::Palette256},
      {ColorChoice::TrueColor, nullptr, true, ColorMode::TrueColor},
      {ColorChoice::Indexed, "truecolor", false, ColorMode::Indexed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseColorMode(c.choice, c.colorterm, c.paletteAnswered), c.mode)
        << static_cast<int>(c.choice) << ' ' << (c.colorterm ? c.colorterm : "unset") << ' ' << c.paletteAnswered;
  }
}

TEST(TerminalDisplay, AsksForThePaletteOutsideTmuxAndTheLinuxConsole) {
  struct Case {
    ColorChoice choice;
    const char* term;
    const char* tmux;
    bool asks;
  };
  const Case cases[] = {
      {ColorChoice::Auto, "xterm-256color", nullptr, true},
      {ColorChoice::Auto, "xterm-256color", "", true},
      {ColorChoice::Auto, "tmux-256color", "/tmp/tmux-0/default,123,0", false},
      {ColorChoice::Auto, "linux", nullptr, false},
      {ColorChoice::Indexed, "tmux-256color", "/tmp/tmux-0/default,123,0", true},
      {ColorChoice::TrueColor, "xterm-256color", nullptr, false},
      {ColorChoice::Palette256, "xterm-256color", nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AskForPalette(c.choice, c.term, c.tmux), c.asks) << static_cast<int>(c.choice) << ' ' << c.term;
  }
}

}  // namespace
