#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "displays/window_drawing/scaler.h"
#include "displays/window_drawing/window_painter.h"

namespace {

TEST(PackColours, EachChannelLandsWhereItsMaskSays) {
  struct Case {
    uint32_t red, green, blue, opaque;
    uint32_t expected;  // the entry (0x12, 0x34, 0x56)
  };
  const Case cases[] = {
      {0xFF0000, 0xFF00, 0xFF, 0, 0x00123456},                     // X11's usual 24-bit true colour
      {0xFF, 0xFF00, 0xFF0000, 0, 0x00563412},                     // blue first
      {0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0xFF123456},           // ARGB, opaque
      {0xFF000000u, 0xFF0000, 0xFF00, 0xFF, 0x123456FF},           // RGBA
  };
  std::array<Rgb8, 256> palette{};
  palette[7] = {0x12, 0x34, 0x56};
  for (const Case& c : cases) {
    uint32_t colours[256];
    PackColours(palette, FormatOfMasks(c.red, c.green, c.blue, c.opaque), colours);
    EXPECT_EQ(colours[7], c.expected) << std::hex << c.red << " " << c.blue;
    EXPECT_EQ(colours[0], c.opaque) << "black keeps the opaque bits";
  }
}

// A picture of distinct indices, so that any pixel drawn from the wrong source shows.
struct Scene {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenPixels);
  std::array<Rgb8, 256> palette{};
  Scene() {
    for (int i = 0; i < kScreenPixels; ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / kScreenWidth);
    for (int i = 0; i < 256; ++i) palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 9};
  }
  Picture Frame(Rect changed, bool paletteChanged) const { return {pixels.data(), palette, changed, paletteChanged}; }
};

// What a whole paint of the scene into a fresh width x height window shows.
std::vector<uint32_t> Fresh(const Scene& scene, Filter filter, int width, int height) {
  WindowPainter painter(filter);
  painter.Take(scene.Frame(kWholeScreen, true));
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xDEADBEEF);
  painter.Paint({pixels.data(), width, height, width}, PixelFormat{});
  return pixels;
}

// Each present draws what it must and nothing more, and the window then equals a fresh paint
// of the same picture: after new pixels, a new palette alone, a lost surface, a new size.
TEST(WindowPainter, DrawsWhatChangedAndEndsAsAFreshPaint) {
  constexpr int kWidth = 700, kHeight = 400;  // bars left and right
  for (const Filter filter : {Filter::Sharp, Filter::Nearest, Filter::Linear}) {
    Scene scene;
    WindowPainter painter(filter);
    std::vector<uint32_t> window(kWidth * kHeight, 0xDEADBEEF);
    const PixelBuffer target{window.data(), kWidth, kHeight, kWidth};
    const ScalePlan plan = MakeScalePlan(filter, FitFourByThree(kWidth, kHeight));
    const Rect all{0, 0, kWidth, kHeight};

    EXPECT_EQ(painter.Paint(target, {}), (Rect{0, 0, 0, 0})) << "nothing before a picture";
    painter.Take(scene.Frame(kWholeScreen, true));
    EXPECT_EQ(painter.Paint(target, {}), all) << "the first paint: bars and all";
    EXPECT_EQ(window, Fresh(scene, filter, kWidth, kHeight));
    EXPECT_EQ(painter.Paint(target, {}), (Rect{0, 0, 0, 0})) << "nothing new, nothing drawn";
    const auto newPalette = [&](uint8_t mix) {
      for (auto& entry : scene.palette) entry.blue = static_cast<uint8_t>(entry.red ^ mix);
      painter.Take(scene.Frame({0, 0, 0, 0}, true));
      EXPECT_EQ(painter.Paint(target, {}), plan.rect) << "a palette alone: the picture, not the bars";
      EXPECT_EQ(window, Fresh(scene, filter, kWidth, kHeight));
    };
    newPalette(0x33);

    const Rect changed{50, 60, 30, 20};
    for (int y = changed.y; y < changed.y + changed.height; ++y) {
      for (int x = changed.x; x < changed.x + changed.width; ++x) scene.pixels[y * kScreenWidth + x] ^= 0x5A;
    }
    painter.Take(scene.Frame(changed, false));
    EXPECT_EQ(painter.Paint(target, {}), DestinationOf(plan, changed)) << "only what shows the change";
    EXPECT_EQ(window, Fresh(scene, filter, kWidth, kHeight));
    newPalette(0x44);  // recoloured from the new pixels, not the ones the last palette saw


    std::fill(window.begin(), window.end(), 0xDEADBEEF);
    painter.PixelsLost();
    EXPECT_EQ(painter.Paint(target, {}), all) << "a lost surface: everything again";
    EXPECT_EQ(window, Fresh(scene, filter, kWidth, kHeight));

    std::vector<uint32_t> smaller(320 * 300, 0xDEADBEEF);
    EXPECT_EQ(painter.Paint({smaller.data(), 320, 300, 320}, {}), (Rect{0, 0, 320, 300})) << "a new size";
    EXPECT_EQ(smaller, Fresh(scene, filter, 320, 300));
  }
}

// For a display that repeats rows: a palette alone writes each run of equal rows once and
// lists the runs, which repeated give the fresh paint; a paint with bars or of a change writes
// every row it shows and lists none.
TEST(WindowPainter, ListsTheRowsADisplayRepeatsOnlyForAWholeRecolour) {
  constexpr int kWidth = 700, kHeight = 400;
  Scene scene;
  WindowPainter painter(Filter::Sharp);
  std::vector<uint32_t> window(kWidth * kHeight, 0xDEADBEEF);
  const PixelBuffer target{window.data(), kWidth, kHeight, kWidth};
  const ScalePlan plan = MakeScalePlan(Filter::Sharp, FitFourByThree(kWidth, kHeight));
  std::vector<Span> repeats{{0, 2}};
  painter.Take(scene.Frame(kWholeScreen, true));
  EXPECT_EQ(painter.Paint(target, {}, &repeats), (Rect{0, 0, kWidth, kHeight}));
  EXPECT_TRUE(repeats.empty()) << "bars: every row written";
  EXPECT_EQ(window, Fresh(scene, Filter::Sharp, kWidth, kHeight));

  const std::vector<uint32_t> bars = window;
  for (auto& entry : scene.palette) entry.blue = static_cast<uint8_t>(entry.red ^ 0x21);
  painter.Take(scene.Frame({0, 0, 0, 0}, true));
  EXPECT_EQ(painter.Paint(target, {}, &repeats), plan.rect);
  EXPECT_EQ(repeats.size(), 200u) << "each source row twice";
  for (const Span& run : repeats) {
    for (int y = run.first + 1; y < run.end; ++y) {
      uint32_t* row = window.data() + y * kWidth;
      EXPECT_TRUE(std::equal(row, row + kWidth, bars.begin() + y * kWidth)) << "row " << y << " written";
      std::copy(row - (y - run.first) * kWidth, row - (y - run.first) * kWidth + kWidth, row);
    }
  }
  EXPECT_EQ(window, Fresh(scene, Filter::Sharp, kWidth, kHeight));

  scene.pixels[100] ^= 1;
  painter.Take(scene.Frame({100, 0, 1, 1}, false));
  EXPECT_EQ(painter.Paint(target, {}, &repeats), DestinationOf(plan, {100, 0, 1, 1}));
  EXPECT_TRUE(repeats.empty()) << "a change: every row of it written";
  EXPECT_EQ(window, Fresh(scene, Filter::Sharp, kWidth, kHeight));

  std::fill(window.begin(), window.end(), 0xDEADBEEF);
  painter.PixelsLost();
  for (auto& entry : scene.palette) entry.green = static_cast<uint8_t>(entry.red ^ 0x42);
  painter.Take(scene.Frame({0, 0, 0, 0}, true));
  EXPECT_EQ(painter.Paint(target, {}, &repeats), (Rect{0, 0, kWidth, kHeight}));
  EXPECT_TRUE(repeats.empty()) << "a lost surface recoloured: bars, every row written";
  EXPECT_EQ(window, Fresh(scene, Filter::Sharp, kWidth, kHeight));
}

// A display that draws the bars itself holds the picture alone: each present draws into it what
// a painter of the whole window draws into that part, reports the same part of the window (in
// window pixels) and the same runs, and never writes outside the picture. Bars left and right,
// above and below.
TEST(WindowPainter, PaintsThePictureAloneAsTheWholeWindowShowsIt) {
  constexpr int kGuard = 3;  // pixels past each row of the picture, never written
  bool sawRuns = false;      // some palette alone was drawn with repeated rows
  for (const Filter filter : {Filter::Sharp, Filter::Nearest, Filter::Linear}) {
    for (const auto& [width, height] : {std::pair{700, 400}, std::pair{400, 500}}) {
      Scene scene;
      WindowPainter whole(filter), alone(filter);
      std::vector<uint32_t> window(static_cast<size_t>(width) * height, 0xDEADBEEF);
      const Rect fit = FitFourByThree(width, height);
      const int pitch = fit.width + kGuard;
      std::vector<uint32_t> picture(static_cast<size_t>(pitch) * fit.height, 0xDEADBEEF);
      const PixelBuffer windowTarget{window.data(), width, height, width};
      const PixelBuffer pictureTarget{picture.data(), fit.width, fit.height, pitch};
      std::vector<Span> wholeRuns, aloneRuns{{0, 2}};
      // Presents the same frame to both, paints both, and compares all that they show.
      const auto present = [&](Rect changed, bool paletteChanged, const char* what) {
        whole.Take(scene.Frame(changed, paletteChanged));
        alone.Take(scene.Frame(changed, paletteChanged));
        EXPECT_EQ(alone.PaintPicture(pictureTarget, width, height, {}, &aloneRuns),
                  whole.Paint(windowTarget, {}, &wholeRuns))
            << what;
        EXPECT_EQ(aloneRuns, wholeRuns) << what;
        for (const Span& run : wholeRuns) {
          for (int y = run.first + 1; y < run.end; ++y) {
            const uint32_t* first = window.data() + static_cast<ptrdiff_t>(run.first) * width;
            std::copy(first, first + width, window.data() + static_cast<ptrdiff_t>(y) * width);
            const uint32_t* shown = picture.data() + static_cast<ptrdiff_t>(run.first - fit.y) * pitch;
            std::copy(shown, shown + fit.width, picture.data() + static_cast<ptrdiff_t>(y - fit.y) * pitch);
          }
        }
        for (int y = 0; y < fit.height; ++y) {
          const uint32_t* shown = picture.data() + static_cast<ptrdiff_t>(y) * pitch;
          const uint32_t* expected = window.data() + static_cast<ptrdiff_t>(y + fit.y) * width + fit.x;
          ASSERT_TRUE(std::equal(shown, shown + fit.width, expected)) << what << ", row " << y;
          ASSERT_TRUE(std::all_of(shown + fit.width, shown + pitch, [](uint32_t p) { return p == 0xDEADBEEF; }))
              << what << ", written past row " << y;
        }
      };
      present(kWholeScreen, true, "the first picture");
      for (auto& entry : scene.palette) entry.blue = static_cast<uint8_t>(entry.red ^ 0x33);
      present({0, 0, 0, 0}, true, "a palette alone");
      sawRuns = sawRuns || !aloneRuns.empty();
      const Rect changed{50, 60, 30, 20};
      for (int y = changed.y; y < changed.y + changed.height; ++y) {
        for (int x = changed.x; x < changed.x + changed.width; ++x) scene.pixels[y * kScreenWidth + x] ^= 0x5A;
      }
      present(changed, false, "changed pixels");
      whole.PixelsLost();
      alone.PixelsLost();
      present({0, 0, 0, 0}, false, "a lost surface");
    }
  }
  EXPECT_TRUE(sawRuns);
}

}  // namespace
