// The terminal's pixel modes: the answers that choose them, where the image goes, and the
// kitty and sixel encoders, whose bytes small decoders here turn back into pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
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
#include "plasma/plasma.h"
#include "support/adapter.h"
#include "trails/trails.h"

namespace {

// The number after `key=` in a control string such as "a=f,x=3,y=4" (0 when missing).
int ControlValue(std::string_view control, std::string_view key) {
  for (size_t at = 0; at < control.size();) {
    const size_t end = std::min(control.find(',', at), control.size());
    const std::string_view item = control.substr(at, end - at);
    if (item.size() > key.size() && item.substr(0, key.size()) == key && item[key.size()] == '=') {
      return std::atoi(std::string(item.substr(key.size() + 1)).c_str());
    }
    at = end + 1;
  }
  return 0;
}

std::string FromBase64(std::string_view text) {
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const char* at = std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", c);
    if (c == '=' || c == '\0' || at == nullptr) continue;
    bits = bits << 6 | static_cast<uint32_t>(at - "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return bytes;
}

// A terminal that keeps one kitty image (320 x 200 RGB, which it scales itself) and applies
// what the encoder sends: a=T and a=f, PNG (f=100) or zlib RGB (f=24, o=z), chunked with m=1.
struct KittyModel {
  std::vector<Rgb8> image;
  int id = -1, commands = 0;
  bool placed = false;

  void Feed(const std::string& bytes) {
    std::string control, payload;
    for (size_t at = bytes.find("\x1b_G"); at != std::string::npos; at = bytes.find("\x1b_G", at)) {
      const size_t end = bytes.find("\x1b\\", at);
      ASSERT_NE(end, std::string::npos);
      const std::string body = bytes.substr(at + 3, end - at - 3);
      const size_t semicolon = body.find(';');
      const std::string keys = body.substr(0, semicolon);
      if (control.empty()) control = keys;
      payload += FromBase64(body.substr(semicolon + 1));
      if (ControlValue(keys, "m") == 0) {
        Apply(control, payload);
        control.clear();
        payload.clear();
      }
      at = end;
    }
  }

  void Apply(const std::string& control, const std::string& payload) {
    ++commands;
    if (control.find("a=d") != std::string::npos) {
      image.clear();
      return;
    }
    const bool transmit = control.find("a=T") != std::string::npos;
    ASSERT_TRUE(transmit || control.find("a=f") != std::string::npos) << control;
    if (transmit) {
      id = ControlValue(control, "i");
      placed = ControlValue(control, "c") > 0 && ControlValue(control, "r") > 0;
      image.assign(kScreenPixels, Rgb8{1, 2, 3});
    }
    ASSERT_EQ(ControlValue(control, "i"), id) << control;
    ASSERT_EQ(ControlValue(control, "q"), 2) << "answers would reach the program as input: " << control;
    if (ControlValue(control, "f") == 100) {
      png_image png{};
      png.version = PNG_IMAGE_VERSION;
      ASSERT_TRUE(png_image_begin_read_from_memory(&png, payload.data(), payload.size()));
      ASSERT_EQ(png.width, static_cast<unsigned>(kScreenWidth));
      ASSERT_EQ(png.height, static_cast<unsigned>(kScreenHeight));
      png.format = PNG_FORMAT_RGB;
      ASSERT_TRUE(png_image_finish_read(&png, nullptr, image.data(), 0, nullptr));
      return;
    }
    ASSERT_EQ(ControlValue(control, "f"), 24) << control;
    ASSERT_NE(control.find("o=z"), std::string::npos) << control;
    const int x = ControlValue(control, "x"), y = ControlValue(control, "y");
    const int width = ControlValue(control, "s"), height = ControlValue(control, "v");
    ASSERT_TRUE(x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= kScreenWidth && y + height <= kScreenHeight);
    std::vector<uint8_t> rgb(static_cast<size_t>(width * height * 3));
    uLongf size = rgb.size();
    ASSERT_EQ(uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(payload.data()), payload.size()), Z_OK);
    ASSERT_EQ(size, rgb.size());
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const uint8_t* c = &rgb[static_cast<size_t>((row * width + column) * 3)];
        image[(y + row) * kScreenWidth + x + column] = {c[0], c[1], c[2]};
      }
    }
  }
};

// A sixel terminal's screen in pixels: images drawn at the cursor's cell, pixels left unset
// kept (P2 = 1), and colour registers shared between images or private to each.
struct SixelModel {
  int width, height, cellWidth, cellHeight;
  bool shared;
  std::vector<int> shownRegister;  // shared registers: what each pixel was drawn with (-1 none)
  std::vector<SixelColour> shown;  // private ones: the colour each pixel got
  std::map<int, SixelColour> registers;
  int images = 0, definitionsOnly = 0;

  SixelModel(int w, int h, int cw, int ch, bool sharedRegisters)
      : width(w), height(h), cellWidth(cw), cellHeight(ch), shared(sharedRegisters),
        shownRegister(static_cast<size_t>(w * h), -1), shown(static_cast<size_t>(w * h), SixelColour{200, 200, 200}) {}

  SixelColour At(int x, int y) const {
    if (!shared) return shown[static_cast<size_t>(y * width + x)];
    const int reg = shownRegister[static_cast<size_t>(y * width + x)];
    const auto found = registers.find(reg);
    return found == registers.end() ? SixelColour{200, 200, 200} : found->second;
  }

  void Feed(const std::string& bytes) {
    int cursorX = 0, cursorY = 0;
    for (size_t at = 0; at < bytes.size();) {
      if (bytes.compare(at, 2, "\x1b[") == 0) {
        size_t end = at + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        const std::string parameters = bytes.substr(at + 2, end - at - 2);
        if (bytes[end] == 'H') {
          int row = 1, column = 1;
          std::sscanf(parameters.c_str(), "%d;%d", &row, &column);
          cursorX = (column - 1) * cellWidth;
          cursorY = (row - 1) * cellHeight;
        }
        at = end + 1;
      } else if (bytes.compare(at, 2, "\x1bP") == 0) {
        const size_t end = bytes.find("\x1b\\", at);
        ASSERT_NE(end, std::string::npos);
        Draw(bytes.substr(at + 2, end - at - 2), cursorX, cursorY);
        at = end + 2;
      } else {
        ++at;
      }
    }
  }

  static int Number(const std::string& s, size_t& at) {
    int n = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) n = n * 10 + (s[at++] - '0');
    return n;
  }

  void Draw(const std::string& body, int left, int top) {
    const size_t q = body.find('q');
    ASSERT_EQ(body.substr(0, q), "0;1;0") << "pixels left unset must keep what is shown";
    std::map<int, SixelColour> own;
    std::map<int, SixelColour>& table = shared ? registers : own;
    int x = 0, band = 0, reg = 0;
    bool drew = false;
    for (size_t at = q + 1; at < body.size();) {
      const char c = body[at];
      if (c == '"') {
        ++at;
        for (int i = 0; i < 4; ++i, ++at) Number(body, at);
        --at;
      } else if (c == '#') {
        ++at;
        reg = Number(body, at);
        if (at < body.size() && body[at] == ';') {
          ++at;
          ASSERT_EQ(Number(body, at), 2) << "RGB";
          int v[3];
          for (int& channel : v) {
            ++at;
            channel = Number(body, at);
            ASSERT_LE(channel, 100);
          }
          table[reg] = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])};
        }
      } else if (c == '$') {
        x = 0, ++at;
      } else if (c == '-') {
        x = 0, band += 6, ++at;
      } else {
        int repeat = 1;
        if (c == '!') {
          ++at;
          repeat = Number(body, at);
        }
        const int bits = body[at++] - 63;
        ASSERT_TRUE(bits >= 0 && bits < 64);
        for (int r = 0; r < repeat; ++r, ++x) {
          for (int i = 0; i < 6; ++i) {
            if (!(bits & (1 << i))) continue;
            const int px = left + x, py = top + band + i;
            ASSERT_TRUE(px < width && py < height) << px << "," << py;
            drew = true;
            if (shared) {
              shownRegister[static_cast<size_t>(py * width + px)] = reg;
            } else {
              ASSERT_TRUE(table.count(reg)) << "register " << reg << " drawn before it was defined";
              shown[static_cast<size_t>(py * width + px)] = table[reg];
            }
          }
        }
      }
    }
    ++(drew ? images : definitionsOnly);
  }
};

// The pictures of a run merged `merged` at a time, as the display merges those the terminal had
// no time for.
std::vector<Picture> Merged(const std::vector<ShownPicture>& pictures, size_t merged) {
  std::vector<Picture> frames;
  for (size_t i = 0; i < pictures.size(); i += merged) {
    const size_t newest = std::min(i + merged, pictures.size()) - 1;
    Picture picture = pictures[newest].AsPicture();
    for (size_t j = i; j < newest; ++j) picture = AfterSkipped(pictures[j].AsPicture(), picture);
    frames.push_back(picture);
  }
  return frames;
}

std::vector<ShownPicture> TrailsPictures(uint32_t seed, int frames) {
  return PicturesOfRun({.steps = 36u * frames, .passesPerSecond = 2500}, [seed](Vga& vga) { RunTrails(vga, seed); });
}

size_t Median(std::vector<size_t> sizes) {
  std::sort(sizes.begin(), sizes.end());
  return sizes.empty() ? 0 : sizes[sizes.size() / 2];
}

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
       "\x1b[?1;0;1024S\x1b[?1070;1$y\x1bP>|XTerm(379)\x1b\\" + palette + "\x1b[?63;1;2;4;6;9;15;16;22;28c",
       PixelMode::Sixel, 1024, true},
      {"foot knows mode 1070 but draws each image in its own colours", PixelChoice::Auto,
       "\x1b[?1;0;1024S\x1b[?1070;2$y\x1bP>|foot(1.13.1)\x1b\\\x1b[?62;4;22c", PixelMode::Off, 1024, false},
      {"mlterm: private registers, cells", PixelChoice::Auto,
       "\x1b[?1;0;1024S\x1b[?1;3;0S\x1b[?1070;0$y\x1b[?63;1;2;3;4;6;7;15;18;22;29c", PixelMode::Off, 1024, false},
      {"Konsole answers kitty's query OK but shows no image; private registers: cells", PixelChoice::Auto,
       "\x1b_Gi=31;OK\x1b\\\x1b[?1;0;256S\x1b[?2;0;16384;16384S\x1bP>|Konsole 22.12.3\x1b\\\x1b[?62;1;4c",
       PixelMode::Off, 256, false},
      {"sixel with 16 registers", PixelChoice::Auto, "\x1b[?1;0;16S\x1b[?63;4c", PixelMode::Off, 16, false},
      {"xterm as a VT340 with 16 shared registers: cells", PixelChoice::Auto,
       "\x1b[?1;0;16S\x1b[?1070;1$y\x1bP>|XTerm(379)\x1b\\\x1b[?63;1;2;4;6;9;15;16;22;28c", PixelMode::Off, 16, true},
      {"a kitty error is no OK", PixelChoice::Auto, "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", PixelMode::Off, 256,
       false},
      {"attribute 4 only after the class", PixelChoice::Auto, "\x1b[?4;22c", PixelMode::Off, 256, false},
      {"plain xterm: cells", PixelChoice::Auto, "\x1b[?1070;1$y\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
       PixelMode::Off, 256, true},
      {"a failed register answer", PixelChoice::Auto, "\x1b[?1;3;0S\x1b[?63;4c", PixelMode::Off, 256, false},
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

// Real plasma and trails frames, one picture a frame and merged: after every frame the image
// kitty holds is exactly the picture, in the adapter's colours; the bytes a frame stay within
// what a link carries (plasma at most 20 KB a frame, trails' median at most 4 KB).
TEST(KittyImages, TheImageIsThePictureAfterEveryFrame) {
  struct Case {
    const char* name;
    std::vector<ShownPicture> pictures;
    size_t merged, mostBytes, medianBytes;
  };
  const Case cases[] = {
      {"plasma", PicturesOfRun({.steps = 40}, [](Vga& vga) { RunPlasma(vga); }), 1, 20000, 20000},
      {"trails, seed 1", TrailsPictures(1, 300), 1, 20000, 4000},
      {"trails, seed 3, three pictures a frame", TrailsPictures(3, 300), 3, 20000, 12000},
  };
  for (const Case& c : cases) {
    KittyImages kitty;
    kitty.Reset(FitPicturePixels({200, 60, 1800, 1080}));
    KittyModel model;
    std::vector<size_t> sizes;
    const std::vector<Picture> frames = Merged(c.pictures, c.merged);
    for (size_t f = 0; f < frames.size(); ++f) {
      std::string out;
      kitty.Encode(frames[f], out);
      model.Feed(out);
      if (f > 0) sizes.push_back(out.size());
      if (f > 0) { EXPECT_LE(out.size(), c.mostBytes) << c.name << ", frame " << f; }
      ASSERT_EQ(model.image.size(), static_cast<size_t>(kScreenPixels)) << c.name;
      int wrong = 0;
      for (int i = 0; i < kScreenPixels; ++i) wrong += !(model.image[i] == frames[f].palette[frames[f].pixels[i]]);
      ASSERT_EQ(wrong, 0) << c.name << ", frame " << f;
    }
    EXPECT_TRUE(model.placed) << c.name;
    EXPECT_LE(Median(sizes), c.medianBytes) << c.name;
    // After a resize or a resume, the picture is sent and placed afresh.
    kitty.Reset(FitPicturePixels({100, 40, 900, 720}));
    std::string again;
    kitty.Encode(frames.back(), again);
    EXPECT_NE(again.find("a=T"), std::string::npos) << c.name;
    EXPECT_NE(again.find("c=" + std::to_string(FitPicturePixels({100, 40, 900, 720}).cells.width) + ",r="), std::string::npos)
        << c.name;
  }
  KittyModel model;
  model.Feed(KittyDeleteImage());
  EXPECT_EQ(model.commands, 1);
  EXPECT_TRUE(model.image.empty());
}

// Real frames as sixel, shared and private registers, at whole multiples: after every frame each
// pixel of the image area shows its picture pixel's colour (in sixel's percent), the picture's
// rows repeated to 4:3 as the recordings' are.
TEST(SixelImages, TheScreenIsThePictureAfterEveryFrame) {
  struct Case {
    const char* name;
    std::vector<ShownPicture> pictures;
    size_t merged;
    CellGrid grid;
    bool shared;
    int scale;
    size_t mostBytes;  // a frame after the first
    bool recolours;    // palette changes go as register values alone
  };
  const auto plasma = PicturesOfRun({.steps = 30}, [](Vga& vga) { RunPlasma(vga); });
  // Trails with a palette change every fifth picture: the whole picture again, its pixels as
  // they are by then.
  auto recoloured = TrailsPictures(4, 60);
  for (size_t i = 0; i < recoloured.size(); i += 5) recoloured[i].paletteChanged = true;
  // Trails whose odd entries take other colours every tenth picture: indices of one colour part.
  auto parting = TrailsPictures(2, 150);
  for (size_t i = 10; i < parting.size(); ++i) {
    if (i % 10 == 0) parting[i].paletteChanged = true;
    for (int n = 1; n < 256; n += 2) parting[i].palette[n].red = static_cast<uint8_t>(parting[i].palette[n].red + 40 * (i / 10));
  }
  const Case cases[] = {
      {"plasma, shared registers, 200 x 60 cells of 6 x 13", plasma, 1, {200, 60, 1200, 780}, true, 3, 1500, true},
      {"plasma, private registers", plasma, 2, {97, 31, 679, 465}, false, 1, 250000, false},
      {"trails, shared registers", TrailsPictures(2, 150), 1, {200, 60, 1200, 780}, true, 3, 60000, false},
      {"trails, shared registers, colours that part", parting, 1, {200, 60, 1200, 780}, true, 3, 400000, false},
      {"trails, shared registers, cells of 7 x 15: picture columns cut by cells", TrailsPictures(3, 150), 1, {160, 50, 1120, 750}, true, 3, 60000, false},
      {"trails, private registers, merged", TrailsPictures(1, 150), 3, {150, 50, 1350, 900}, false, 3, 60000, false},
      {"trails, private registers, palette changes", recoloured, 1, {100, 40, 800, 640}, false, 2, 400000, false},
  };
  for (const Case& c : cases) {
    SixelImages sixel(1024, c.shared);
    const PixelPlacement placement = FitPicturePixels(c.grid);
    ASSERT_EQ(placement.scale, c.scale) << c.name;
    sixel.Reset(placement);
    SixelModel model(c.grid.pixelWidth, c.grid.pixelHeight, placement.cellWidth, placement.cellHeight, c.shared);
    const std::vector<Picture> frames = Merged(c.pictures, c.merged);
    for (size_t f = 0; f < frames.size(); ++f) {
      std::string out;
      sixel.Encode(frames[f], out);
      model.Feed(out);
      if (f > 0) { EXPECT_LE(out.size(), c.mostBytes) << c.name << ", frame " << f; }
      const int left = placement.column * placement.cellWidth, top = placement.row * placement.cellHeight;
      int wrong = 0;
      for (int y = 0; y < placement.Height(); ++y) {
        for (int x = 0; x < placement.Width(); ++x) {
          const uint8_t index = frames[f].pixels[ImageSourceRow(y, c.scale) * kScreenWidth + x / c.scale];
          wrong += !(model.At(left + x, top + y) == ToSixelColour(frames[f].palette[index]));
        }
      }
      ASSERT_EQ(wrong, 0) << c.name << ", frame " << f;
    }
    if (c.recolours) { EXPECT_GT(model.definitionsOnly, 0) << c.name << ": palette changes as register values alone"; }
  }
}

// The image of one change to a black picture, with shared registers, in xterm's 200 x 60 cells
// of 6 x 13 (scale 3): what the second frame sends.
// `change` gets the picture before, after, and the palette of both.
std::string ChangeImage(
    const std::function<void(std::vector<uint8_t>&, std::vector<uint8_t>&, std::array<Rgb8, 256>&)>& change,
    Rect changed) {
  std::vector<uint8_t> before(kScreenPixels, 0), after(kScreenPixels, 0);
  std::array<Rgb8, 256> palette{};
  for (int n = 0; n < 256; ++n) palette[n] = {static_cast<uint8_t>(n), static_cast<uint8_t>(255 - n), 7};
  change(before, after, palette);
  SixelImages sixel(1024, true);
  sixel.Reset(FitPicturePixels({200, 60, 1200, 780}));
  std::string out;
  sixel.Encode({before.data(), palette, kWholeScreen, true}, out);
  out.clear();
  sixel.Encode({after.data(), palette, changed, false}, out);
  return out;
}

// The sixels of an image: what is between its size and its end.
std::string SixelBody(const std::string& bytes) {
  const size_t start = bytes.find("\x1bP");
  if (start == std::string::npos) return {};
  const size_t size = bytes.find('"', start);
  size_t at = size + 1;
  while (at < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[at])) || bytes[at] == ';')) ++at;
  return bytes.substr(at, bytes.find("\x1b\\", at) - at);
}

// Changed pixels cost no more than they must: a band's colours follow each other in one pass
// where they do not overlap, a picture row lies in one band, and a pixel whose index changes
// to another of the same colour is not sent.
TEST(SixelImages, ChangesInFewPassesOnThePicturesRows) {
  // Side by side in one row: one pass, two colours.
  std::string body = SixelBody(ChangeImage(
      [](std::vector<uint8_t>&, std::vector<uint8_t>& pixels, std::array<Rgb8, 256>&) {
        std::fill_n(pixels.begin() + 50 * kScreenWidth + 100, 5, 10);
        std::fill_n(pixels.begin() + 50 * kScreenWidth + 105, 5, 20);
      },
      {100, 50, 10, 1}));
  EXPECT_EQ(std::count(body.begin(), body.end(), '$'), 0) << body;
  EXPECT_EQ(std::count(body.begin(), body.end(), '#'), 2) << body;
  // One above the other within a band (picture rows 51 and 52 are image rows 186-191): two passes.
  body = SixelBody(ChangeImage(
      [](std::vector<uint8_t>&, std::vector<uint8_t>& pixels, std::array<Rgb8, 256>&) {
        std::fill_n(pixels.begin() + 51 * kScreenWidth + 100, 5, 10);
        std::fill_n(pixels.begin() + 52 * kScreenWidth + 100, 5, 20);
      },
      {100, 51, 5, 2}));
  EXPECT_EQ(std::count(body.begin(), body.end(), '$'), 1) << body;
  // To an index of the same colour: nothing.
  EXPECT_EQ(ChangeImage(
                [](std::vector<uint8_t>& before, std::vector<uint8_t>& after, std::array<Rgb8, 256>& palette) {
                  palette[11] = palette[10];
                  before[60 * kScreenWidth + 30] = 10;
                  after[60 * kScreenWidth + 30] = 11;
                },
                {30, 60, 1, 1}),
            "");
  // One changed row, each of the first 30: its 3 or 6 image rows in one band, whatever cell row
  // it starts in.
  for (int y = 0; y < 30; ++y) {
    body = SixelBody(ChangeImage([y](std::vector<uint8_t>&, std::vector<uint8_t>& pixels, std::array<Rgb8, 256>&) {
                                   pixels[y * kScreenWidth + 40] = 9;
                                 },
                                 {40, y, 1, 1}));
    int bandsDrawn = 0;
    size_t from = 0;
    for (size_t end = 0; end <= body.size(); ++end) {
      if (end < body.size() && body[end] != '-') continue;
      const std::string band = body.substr(from, end - from);
      bandsDrawn += band.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~") != std::string::npos;
      from = end + 1;
    }
    EXPECT_EQ(bandsDrawn, 1) << "picture row " << y << ": " << body;
  }
}

// With fewer registers than palette entries, the area's most used index and then the worst
// served get registers of their own, and every other index the register of its nearest
// colour among those.
TEST(SixelImages, FewerRegistersSpreadOverThePicturesColours) {
  std::vector<uint8_t> pixels(kScreenPixels, 0);
  Picture picture{pixels.data(), {}, kWholeScreen, true};
  picture.palette[0] = {0, 0, 0};
  picture.palette[1] = {250, 0, 0};
  picture.palette[2] = {0, 0, 250};
  picture.palette[3] = {200, 10, 10};  // nearer red than blue
  picture.palette[4] = {10, 10, 200};  // nearer blue
  for (int i = 0; i < 3000; ++i) pixels[i] = 1;
  for (int i = 3000; i < 5000; ++i) pixels[i] = 2;
  for (int i = 5000; i < 5100; ++i) pixels[i] = 3;
  for (int i = 5100; i < 5150; ++i) pixels[i] = 4;
  const RegisterChoice three = ChooseRegisters(picture, kWholeScreen, 3);
  ASSERT_EQ(three.owner.size(), 3u);
  EXPECT_EQ(three.owner[0], 0);  // the rest of the screen
  EXPECT_EQ(three.owner[1], 1);
  EXPECT_EQ(three.owner[2], 2);
  EXPECT_EQ(three.registerOf[3], 1);
  EXPECT_EQ(three.registerOf[4], 2);
  // Within an area that holds only index 3, it has a register of its own.
  const RegisterChoice area = ChooseRegisters(picture, {200, 15, 50, 1}, 3);
  EXPECT_EQ(area.owner[area.registerOf[3]], 3);
  const RegisterChoice all = ChooseRegisters(picture, kWholeScreen, 256);
  for (int n = 0; n < 256; ++n) EXPECT_EQ(all.registerOf[n], n);

  // A ramp of 64 blues, each as used as the next, as plasma's field shows it: 16 registers
  // spread over the whole ramp, every index within 20 levels of its register's colour.
  for (int n = 0; n < 64; ++n) picture.palette[n] = {0, 0, static_cast<uint8_t>(n * 4)};
  for (int i = 0; i < kScreenPixels; ++i) pixels[i] = static_cast<uint8_t>(i * 64 / kScreenPixels);
  const RegisterChoice ramp = ChooseRegisters(picture, kWholeScreen, 16);
  ASSERT_EQ(ramp.owner.size(), 16u);
  int worst = 0;
  for (int n = 0; n < 64; ++n) {
    worst = std::max(worst, std::abs(picture.palette[n].blue - picture.palette[ramp.owner[ramp.registerOf[n]]].blue));
  }
  EXPECT_LE(worst, 20);
}

// The image's size and place: the largest whole multiple of 320 x 240 below a spare text row,
// within the largest image the terminal draws, centred on cell boundaries.
TEST(PixelLayout, WholeMultiplesCentredOnCells) {
  struct Case {
    CellGrid grid;
    int largestWidth, largestHeight;
    int scale, column, row, cellWidth, cellHeight;
  };
  const Case cases[] = {
      {{200, 60, 1200, 780}, 0, 0, 3, 20, 1, 6, 13},       // xterm, 6 x 13 font
      {{200, 60, 1200, 780}, 1000, 780, 3, 20, 1, 6, 13},  // its largest image, 1000 x 780
      {{200, 60, 1800, 1080}, 1000, 1000, 3, 46, 9, 9, 18},
      {{80, 24, 640, 384}, 0, 0, 1, 20, 4, 8, 16},   // 23 rows of 16: 368 pixels, room for 240
      {{80, 16, 640, 256}, 0, 0, 1, 20, 0, 8, 16},   // 15 rows: 240 exactly
      {{40, 10, 320, 160}, 0, 0, 1, 0, 0, 8, 16},    // too small: one, from the corner
      {{100, 40}, 0, 0, 2, 10, 4, 8, 16},             // no pixels: 8 x 16 cells
  };
  for (const Case& c : cases) {
    const PixelPlacement p = FitPicturePixels(c.grid, c.largestWidth, c.largestHeight);
    const std::string name = std::to_string(c.grid.columns) + "x" + std::to_string(c.grid.rows) + " " +
                             std::to_string(c.largestWidth);
    EXPECT_EQ(p.scale, c.scale) << name;
    EXPECT_EQ(p.column, c.column) << name;
    EXPECT_EQ(p.row, c.row) << name;
    EXPECT_EQ(p.cellWidth, c.cellWidth) << name;
    EXPECT_EQ(p.cellHeight, c.cellHeight) << name;
    EXPECT_EQ(p.cells, FitFourByThreeCells(c.grid.columns, c.grid.rows, c.grid.pixelWidth, c.grid.pixelHeight)) << name;
  }
}

// An image is one sequence, never cut by a status request: a slice ends before or after it.
TEST(PixelModes, SlicesNeverCutAnImage) {
  const std::string sixel = "\x1bP0;1;0q\"1;1;4;6#1;2;100;0;0#1!4~\x1b\\";
  const std::string kitty = "\x1b_Ga=f,i=1,m=0,q=2;" + std::string(5000, 'A') + "\x1b\\";
  const std::string bytes = "\x1b[2;3H" + sixel + kitty + "x";
  EXPECT_EQ(SliceEnd(bytes, 0, 10), 6u);                                   // the move alone
  EXPECT_EQ(SliceEnd(bytes, 6, 10), 6 + sixel.size());                     // the whole sixel
  EXPECT_EQ(SliceEnd(bytes, 6, 6 + sixel.size() + 100), 6 + sixel.size());  // not into kitty's
  EXPECT_EQ(SliceEnd(bytes, 6 + sixel.size(), 6 + sixel.size() + 10), 6 + sixel.size() + kitty.size());
}

// Alt and _ or P is a key, though it starts as an answer (kitty's, XTVERSION's) would.
TEST(PixelModes, AltUnderscoreIsStillAKey) {
  for (const char* alt : {"\x1b_", "\x1bP"}) {
    PaletteReplies replies;
    TerminalInput input(replies);
    input.Feed(alt, {});
    EXPECT_FALSE(input.KeyPressed()) << alt + 1;
    input.Expire(TerminalInput::Clock::time_point{} + TerminalInput::kReplyTimeout);
    EXPECT_TRUE(input.KeyPressed()) << alt + 1;
  }
}

}  // namespace
