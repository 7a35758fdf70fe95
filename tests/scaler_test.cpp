#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "displays/window_drawing/scaler.h"

namespace {

// --scale as asked wherever it fits with the window manager's frame, else the largest 4:3 that does.
TEST(NewWindowArea, ScaleOrTheLargestFourByThreeThatFitsTheUsableArea) {
  struct Case {
    int scale;
    Rect usable;
    Frame frame;
    Rect expected;
  };
  const Frame titled{1, 1, 25, 4};
  const Case cases[] = {
      {3, {0, 0, 1920, 1080}, {}, {480, 180, 960, 720}},
      {3, {0, 0, 1920, 1080}, titled, {480, 190, 960, 720}},
      {4, {0, 0, 1280, 960}, {}, {0, 0, 1280, 960}},
      {4, {0, 0, 1280, 1024}, {0, 0, 20, 0}, {0, 42, 1280, 960}},
      {16, {0, 0, 1920, 1080}, {}, {240, 0, 1440, 1080}},
      {16, {0, 0, 1920, 1080}, titled, {259, 25, 1401, 1051}},
      {5, {0, 32, 1920, 1048}, {}, {261, 32, 1397, 1048}},     // a panel above
      {4, {1920, 0, 1280, 1024}, titled, {1921, 43, 1278, 959}},  // a second screen
      {1, {0, 0, 300, 200}, {}, {16, 0, 267, 200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NewWindowArea(c.scale, c.usable, c.frame), c.expected) << "scale " << c.scale;
  }
}

TEST(SharpFactor, LargestWholeMultipleThatFits) {
  struct Case {
    int source, dest, expected;
  };
  const Case cases[] = {
      {320, 960, 3}, {200, 720, 3}, {320, 1440, 4}, {200, 1080, 5}, {320, 639, 1},
      {320, 640, 2}, {200, 240, 1}, {320, 100, 1}, {200, 2160, 10},
  };
  for (const auto& c : cases) EXPECT_EQ(SharpFactor(c.source, c.dest), c.expected) << c.source << "->" << c.dest;
}

TEST(AxisTaps, SmallCases) {
  struct Case {
    Filter filter;
    int source, dest;
    std::vector<Tap> expected;
  };
  const Case cases[] = {
      {Filter::Nearest, 2, 4, {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}}},
      {Filter::Nearest, 2, 3, {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}}},
      {Filter::Linear, 2, 4, {{0, 0, 0}, {0, 1, 64}, {0, 1, 192}, {1, 1, 0}}},
      // Sharp: 2 -> 4 is a whole multiple, so no blending; 2 -> 5 blends only at the seam.
      {Filter::Sharp, 2, 4, {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}}},
      {Filter::Sharp, 2, 5, {{0, 0, 0}, {0, 0, 0}, {0, 1, 128}, {1, 1, 0}, {1, 1, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AxisTaps(c.filter, c.source, c.dest), c.expected) << static_cast<int>(c.filter) << " " << c.dest;
  }
}

// A picture whose rows alternate between black and white: in any column, the brightness
// summed over a white row's destination pixels is the height that row covers.
TEST(ScalePicture, SharpGivesEverySourceRowTheSameHeightWithinOnePixel) {
  std::vector<uint8_t> pixels(kScreenPixels);
  for (int i = 0; i < kScreenPixels; ++i) pixels[i] = static_cast<uint8_t>((i / kScreenWidth) % 2);
  uint32_t colours[256] = {0x000000, 0xFFFFFF};
  for (const Rect rect : {Rect{0, 0, 1000, 750}, Rect{0, 0, 1440, 1080}, Rect{0, 0, 700, 525}, Rect{0, 0, 960, 720}}) {
    const ScalePlan plan = MakeScalePlan(Filter::Sharp, rect);
    std::vector<uint32_t> dest(static_cast<size_t>(rect.width) * rect.height);
    ScalePicture({pixels.data(), {}, kWholeScreen, true}, colours, plan, dest.data(), rect.width, rect);
    std::vector<double> covered(kScreenHeight, 0.0);
    for (int y = 0; y < rect.height; ++y) {
      const double white = (dest[static_cast<size_t>(y) * rect.width] & 0xFF) / 255.0;
      // Row y shows source rows first and second; the white one of them gets the brightness.
      const Tap tap = plan.rows[y];
      covered[tap.first % 2 == 1 ? tap.first : tap.second] += white;
    }
    double low = 1e9, high = 0;
    for (int row = 1; row < kScreenHeight; row += 2) {
      low = std::min(low, covered[row]);
      high = std::max(high, covered[row]);
    }
    EXPECT_NEAR(low, rect.height / 200.0, 1.0) << rect.height;
    EXPECT_LE(high - low, 1.0) << rect.height;
    // Rows stay crisp: only the one or two destination rows at each seam blend.
    int blended = 0;
    for (int y = 0; y < rect.height; ++y) blended += plan.rows[y].weight != 0;
    EXPECT_LE(blended, 2 * kScreenHeight) << rect.height;
  }
}

TEST(ScalePicture, NearestRepeatsPixelsExactly) {
  std::vector<uint8_t> pixels(kScreenPixels);
  for (int i = 0; i < kScreenPixels; ++i) pixels[i] = static_cast<uint8_t>((i % 320) + (i / 320));
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint32_t>(i) * 0x010203;
  const Rect rect{1, 2, 640, 400};
  std::vector<uint32_t> dest(642 * 403, 0xDEAD);
  const ScalePlan plan = MakeScalePlan(Filter::Nearest, rect);
  ScalePicture({pixels.data(), {}, kWholeScreen, true}, colours, plan, dest.data(), 642, rect);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(dest[(y + 2) * 642 + x + 1], colours[pixels[(y / 2) * 320 + x / 2]]) << x << "," << y;
    }
  }
  EXPECT_EQ(dest[0], 0xDEADu);  // outside the rectangle nothing is touched
  EXPECT_EQ(dest[641], 0xDEADu);
}

// Every destination pixel from its taps alone: the columns' blend of each of the two rows,
// then the rows' blend, channel by channel as (a x (256 - w) + b x w) / 256 rounded down.
std::vector<uint32_t> ReferenceScale(const std::vector<uint8_t>& pixels, const uint32_t (&colours)[256],
                                     const ScalePlan& plan) {
  const auto mix = [](uint32_t a, uint32_t b, int w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
      out |= ((x * (256 - w) + y * w) >> 8) << shift;
    }
    return out;
  };
  const auto rowColour = [&](int row, const Tap& column) {
    return mix(colours[pixels[row * 320 + column.first]], colours[pixels[row * 320 + column.second]], column.weight);
  };
  std::vector<uint32_t> out(static_cast<size_t>(plan.rect.width) * plan.rect.height);
  for (int y = 0; y < plan.rect.height; ++y) {
    for (int x = 0; x < plan.rect.width; ++x) {
      const Tap& row = plan.rows[y];
      const Tap& column = plan.columns[x];
      out[static_cast<size_t>(y) * plan.rect.width + x] =
          mix(rowColour(row.first, column), rowColour(row.second, column), row.weight);
    }
  }
  return out;
}

// One map kept from size to size (its working rows kept too, as a window's is) recolours
// exactly what scaling draws at each, growing or shrinking.
TEST(RecolourMap, KeptAcrossSizesDrawsWhatScalingDraws) {
  std::mt19937 random(5);
  std::vector<uint8_t> pixels(kScreenPixels);
  for (auto& p : pixels) p = static_cast<uint8_t>(random());
  uint32_t colours[256];
  for (auto& c : colours) c = random();
  RecolourMap map;
  for (const Filter filter : {Filter::Linear, Filter::Sharp}) {
    for (const Rect rect : {Rect{0, 0, 320, 240}, Rect{1, 1, 213, 160}, Rect{0, 0, 1000, 750}, Rect{2, 0, 640, 480},
                            Rect{0, 3, 1440, 1080}, Rect{0, 0, 333, 250}}) {
      const ScalePlan plan = MakeScalePlan(filter, rect);
      const int pitch = rect.x + rect.width;
      std::vector<uint32_t> scaled(static_cast<size_t>(pitch) * (rect.y + rect.height));
      std::vector<uint32_t> recoloured = scaled;
      ScalePicture({pixels.data(), {}, kWholeScreen, true}, colours, plan, scaled.data(), pitch, rect);
      map.Build(pixels.data(), plan);
      map.Draw(colours, plan, recoloured.data(), pitch);
      EXPECT_TRUE(recoloured == scaled) << static_cast<int>(filter) << " " << rect.width << "x" << rect.height;
    }
  }
}

// The scaler and the recolour map give the reference's pixels for every filter, at sizes
// with and without blended rows and columns (and so tall that neighbouring rows blend
// alike; so wide that a seam blends in two columns, or in none, and not a whole number of
// blocks); the map built once for the pixels recolours exactly for a new palette, and
// nothing outside the rectangle is touched.
TEST(RecolourMap, DrawsWhatScalingDrawsForAnyPalette) {
  std::mt19937 random(11);
  std::vector<uint8_t> pixels(kScreenPixels);
  for (auto& p : pixels) p = static_cast<uint8_t>(random());
  uint32_t palettes[2][256];
  for (auto& palette : palettes) {
    for (auto& c : palette) c = random();
  }
  for (const Filter filter : {Filter::Sharp, Filter::Nearest, Filter::Linear}) {
    for (const Rect rect : {Rect{0, 0, 960, 720}, Rect{240, 0, 1440, 1080}, Rect{3, 5, 1000, 750},
                            Rect{0, 0, 320, 240}, Rect{1, 1, 213, 160}, Rect{0, 1, 16, 60000},
                            Rect{5, 2, 1447, 90}, Rect{0, 0, 1923, 100}}) {
      const ScalePlan plan = MakeScalePlan(filter, rect);
      const int pitch = rect.x + rect.width + 2;
      RecolourMap map;
      map.Build(pixels.data(), plan);
      for (const auto& colours : palettes) {
        const std::vector<uint32_t> expected = ReferenceScale(pixels, colours, plan);
        std::vector<uint32_t> scaled(static_cast<size_t>(pitch) * (rect.y + rect.height + 1), 0xDEAD);
        std::vector<uint32_t> recoloured = scaled;
        ScalePicture({pixels.data(), {}, kWholeScreen, true}, colours, plan, scaled.data(), pitch, rect);
        map.Draw(colours, plan, recoloured.data(), pitch);
        const auto inside = [&](const std::vector<uint32_t>& drawn) {
          std::vector<uint32_t> part;
          for (int y = 0; y < rect.height; ++y) {
            const auto start = drawn.begin() + (rect.y + y) * pitch + rect.x;
            part.insert(part.end(), start, start + rect.width);
          }
          return part;
        };
        const std::string what = std::to_string(static_cast<int>(filter)) + " " + std::to_string(rect.width);
        EXPECT_TRUE(inside(scaled) == expected) << what;
        EXPECT_TRUE(inside(recoloured) == expected) << what;
        EXPECT_EQ(std::count(scaled.begin(), scaled.end(), 0xDEADu), std::count(recoloured.begin(), recoloured.end(), 0xDEADu));
        EXPECT_EQ(std::count(scaled.begin(), scaled.end(), 0xDEADu),
                  static_cast<long>(scaled.size()) - static_cast<long>(expected.size()));
      }
    }
  }
}

// Drawing each run of equal rows once, then repeating its first row over the run as a display
// would, gives exactly Draw's pixels; the rest of each run is never written, and every row left
// written differs in tap from the row above.
TEST(RecolourMap, DistinctRowsRepeatedAreWhatDrawDraws) {
  std::mt19937 random(7);
  std::vector<uint8_t> pixels(kScreenPixels);
  for (auto& p : pixels) p = static_cast<uint8_t>(random());
  uint32_t colours[256];
  for (auto& c : colours) c = random();
  struct Case {
    Filter filter;
    Rect rect;
    int writtenRows;  // rows with a tap of their own
  };
  const Case cases[] = {
      {Filter::Sharp, {240, 0, 1440, 1080}, 438},  // factor 5, then blends between the source rows
      {Filter::Sharp, {3, 5, 640, 480}, 438},
      {Filter::Nearest, {0, 2, 960, 720}, 200},
      {Filter::Nearest, {1, 0, 213, 160}, 160},    // smaller than the picture: no row repeats
      {Filter::Linear, {0, 0, 1000, 750}, 748},  // the edge rows clamp to the first and last source row
  };
  for (const Case& c : cases) {
    const ScalePlan plan = MakeScalePlan(c.filter, c.rect);
    const int pitch = c.rect.x + c.rect.width + 1;
    const size_t size = static_cast<size_t>(pitch) * (c.rect.y + c.rect.height);
    std::vector<uint32_t> whole(size, 0xDEAD), distinct(size, 0xDEAD);
    RecolourMap map;
    map.Build(pixels.data(), plan);
    map.Draw(colours, plan, whole.data(), pitch);
    std::vector<Span> repeats{{-1, -1}};
    map.DrawDistinctRows(colours, plan, distinct.data(), pitch, repeats);
    const std::string what = std::to_string(static_cast<int>(c.filter)) + " " + std::to_string(c.rect.width);
    int written = c.rect.height, previousEnd = c.rect.y;
    for (const Span& run : repeats) {
      ASSERT_GE(run.first, previousEnd) << what;
      ASSERT_GE(run.end - run.first, 2) << what;
      ASSERT_LE(run.end, c.rect.y + c.rect.height) << what;
      previousEnd = run.end;
      written -= run.end - run.first - 1;
      const auto row = [&](int y) { return distinct.begin() + static_cast<std::ptrdiff_t>(y) * pitch; };
      for (int y = run.first + 1; y < run.end; ++y) {
        EXPECT_EQ(std::count(row(y), row(y) + pitch, 0xDEADu), pitch) << what << " row " << y << " written";
        std::copy(row(run.first), row(run.first) + pitch, row(y));
      }
    }
    EXPECT_EQ(written, c.writtenRows) << what;
    EXPECT_TRUE(distinct == whole) << what;
  }
}

// Redrawing only DestinationOf(changed) after a change gives the same pixels as a full redraw.
TEST(DestinationOf, CoversEveryPixelThatAChangeTouches) {
  std::mt19937 random(7);
  std::vector<uint8_t> before(kScreenPixels);
  for (auto& p : before) p = static_cast<uint8_t>(random());
  uint32_t colours[256];
  for (auto& c : colours) c = random() & 0xFFFFFF;
  const Rect changes[] = {{0, 0, 1, 1}, {319, 199, 1, 1}, {100, 50, 30, 7}, {0, 0, 320, 200}, {160, 0, 1, 200}};
  for (const Filter filter : {Filter::Sharp, Filter::Nearest, Filter::Linear}) {
    for (const Rect rect : {Rect{200, 0, 800, 600}, Rect{3, 5, 1000, 750}, Rect{0, 0, 320, 240}}) {
      const ScalePlan plan = MakeScalePlan(filter, rect);
      const int pitch = rect.x + rect.width;
      for (const Rect changed : changes) {
        std::vector<uint8_t> after = before;
        for (int y = changed.y; y < changed.y + changed.height; ++y) {
          for (int x = changed.x; x < changed.x + changed.width; ++x) after[y * 320 + x] ^= 0x55;
        }
        std::vector<uint32_t> partial(static_cast<size_t>(pitch) * (rect.y + rect.height));
        std::vector<uint32_t> full = partial;
        ScalePicture({before.data(), {}, kWholeScreen, true}, colours, plan, partial.data(), pitch, rect);
        const Rect clip = DestinationOf(plan, changed);
        ScalePicture({after.data(), {}, kWholeScreen, true}, colours, plan, partial.data(), pitch, clip);
        ScalePicture({after.data(), {}, kWholeScreen, true}, colours, plan, full.data(), pitch, rect);
        EXPECT_EQ(partial, full) << static_cast<int>(filter) << " " << rect.width << " at " << changed.x << ","
                                 << changed.y;
        // and no wider than what the filter reads: one destination pixel beyond the blended seam
        const double wide = static_cast<double>(rect.width) / 320, tall = static_cast<double>(rect.height) / 200;
        EXPECT_LE(clip.width, changed.width * wide + 2 * wide + 2);
        EXPECT_LE(clip.height, changed.height * tall + 2 * tall + 2);
      }
    }
  }
  EXPECT_TRUE(DestinationOf(MakeScalePlan(Filter::Sharp, {0, 0, 960, 720}), {0, 0, 0, 0}).Empty());
}

}  // namespace
