#include <gtest/gtest.h>

#include "screen/displays.h"
#include "screen/window/scaler.h"

namespace {

TEST(FitFourByThree, CentresTheLargestFourByThreeRectangle) {
  struct Case {
    int width, height;
    Rect expected;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},
      {320, 240, {0, 0, 320, 240}},
      {1200, 600, {200, 0, 800, 600}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {800, 1000, {0, 200, 800, 600}},
      {1001, 750, {0, 0, 1000, 750}},
      {1, 1, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitFourByThree(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

TEST(ScaleNearest, RepeatsPixelsInBothAxes) {
  std::vector<uint8_t> pixels(kScreenPixels);
  for (int i = 0; i < kScreenPixels; ++i) pixels[i] = static_cast<uint8_t>((i % 320) + (i / 320));
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint32_t>(i) * 3;
  const Rect rect{1, 2, 640, 400};
  std::vector<uint32_t> dest(642 * 403, 0xDEAD);
  ScaleNearest({pixels.data(), {}, kWholeScreen, true}, colours, dest.data(), 642, rect);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(dest[(y + 2) * 642 + x + 1], colours[pixels[(y / 2) * 320 + x / 2]]) << x << "," << y;
    }
  }
  EXPECT_EQ(dest[0], 0xDEADu);  // outside the rectangle nothing is touched
  EXPECT_EQ(dest[641], 0xDEADu);
}

TEST(GraphicalDriver, ChoosesWhatTheEnvironmentNames) {
  struct Case {
    const char *forced, *display, *wayland, *expected;
  };
  const Case cases[] = {
      {nullptr, ":0", nullptr, "x11"},
      {nullptr, ":0", "wayland-0", "x11"},
      {nullptr, nullptr, "wayland-0", "wayland"},
      {nullptr, "", "", ""},
      {nullptr, nullptr, nullptr, ""},
      {"kmsdrm", nullptr, nullptr, "kmsdrm"},
      {"wayland", ":0", nullptr, "wayland"},
      {"offscreen", ":0", nullptr, ""},
      {"dummy", ":0", nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GraphicalDriver(c.forced, c.display, c.wayland), c.expected) << c.expected;
  }
}

}  // namespace
