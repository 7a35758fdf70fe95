// The terminal's pixel modes: the answers that choose them, where the image goes, and the
// kitty and sixel encoders, whose bytes small decoders here turn back into pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "displays/terminal/kitty_images.h"
#include "displays/terminal/link_pacing.h"
#include "displays/terminal/palette_query.h"
#include "displays/terminal/pixel_layout.h"
#include "displays/terminal/sixel_images.h"
#include "displays/terminal/terminal_input.h"
#include "displays/terminal/terminal_pixels.h"

namespace {

TEST(PixelModes, ChosenFromTheTerminalsAnswers) {
  const std::string palette = "\x1b]4;1;rgb:0000/0000/d3d3\x1b\\";
  struct Case {
    const char* name;
    PixelChoice choice;
    std::string answers;
    PixelMode mode;
    int registers;
    bool shareable;
  };
  const Case cases[] = {
      {"kitty answers OK", PixelChoice::Auto, "\x1b_Gi=31;OK\x1b\\\x1b[?1070;0$y" + palette + "\x1b[?62;c",
       PixelMode::Kitty, 256, false},
      {"xterm as a VT340: sixel, shared registers", PixelChoice::Auto,
       "\x1b[?1;0;1024S\x1b[?1070;1$y" + palette + "\x1b[?63;1;2;4;6;9;15;16;22;28c", PixelMode::Sixel, 1024, true},
      {"sixel with 16 registers", PixelChoice::Auto, "\x1b[?1;0;16S\x1b[?63;4c", PixelMode::Sixel, 16, false},
      {"a kitty error is no OK", PixelChoice::Auto, "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", PixelMode::Off, 256,
       false},
      {"attribute 4 only after the class", PixelChoice::Auto, "\x1b[?4;22c", PixelMode::Off, 256, false},
      {"plain xterm: cells", PixelChoice::Auto, "\x1b[?1070;1$y\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
       PixelMode::Off, 256, true},
      {"a failed register answer", PixelChoice::Auto, "\x1b[?1;3;0S\x1b[?63;4c", PixelMode::Sixel, 256, false},
      {"off whatever is said", PixelChoice::Off, "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c", PixelMode::Off, 256, false},
      {"kitty as chosen", PixelChoice::Kitty, "\x1b[?62c", PixelMode::Kitty, 256, false},
      {"sixel as chosen", PixelChoice::Sixel, "\x1b[?62c", PixelMode::Sixel, 256, false},
  };
  for (const Case& c : cases) {
    for (const bool throughInput : {false, true}) {
      PaletteReplies replies;
      if (throughInput) {
        // As the display reads them: through the key reader, split in two.
        TerminalInput input(replies);
        const size_t half = c.answers.size() / 2;
        input.Feed(c.answers.substr(0, half), {});
        input.Feed(c.answers.substr(half), {});
        EXPECT_FALSE(input.KeyPressed()) << c.name;
      } else {
        replies.Feed(c.answers);
        EXPECT_FALSE(replies.OtherInput()) << c.name;
      }
      EXPECT_TRUE(replies.Complete()) << c.name;
      EXPECT_EQ(ChoosePixelMode(c.choice, true, replies), c.mode) << c.name;
      EXPECT_EQ(SixelTerminalOf(replies).registers, c.registers) << c.name;
      EXPECT_EQ(SixelTerminalOf(replies).shareable, c.shareable) << c.name;
    }
  }
  PaletteReplies kitty;
  kitty.Feed("\x1b_Gi=31;OK\x1b\\\x1b[?62;c");
  EXPECT_EQ(ChoosePixelMode(PixelChoice::Auto, false, kitty), PixelMode::Off) << "answers that came too late";
}

}  // namespace
