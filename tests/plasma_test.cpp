#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plasma/plasma.h"
#include "outputs/png_writer.h"
#include "support/extended_cases.h"
#include "support/golden.h"
#include "support/adapter.h"

namespace {

// The program run for this many frames.
struct PlasmaRun : TestAdapter {
  explicit PlasmaRun(uint64_t frames) : TestAdapter({.steps = frames}) {}
  // Runs the program to its sign-off and returns the closing line.
  std::string Run() { return TestAdapter::Run(RunPlasma); }
};

TEST(Plasma, FieldRowZeroIsFlatAndEveryValueIsBelow63) {
  TestAdapter adapter;
  Vga& vga = adapter.vga;
  Plasma plasma;
  SetUpPlasma(plasma, vga);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(vga.FrameBuffer[static_cast<uint16_t>(x)], 31);
  const uint8_t* pixels = vga.FrameBuffer.data();
  EXPECT_EQ(*std::max_element(pixels, pixels + 64000), 62);
  EXPECT_EQ(*std::min_element(pixels, pixels + 64000), 0);
  for (int i = 0; i <= 128; ++i) EXPECT_EQ(vga.Dac()[i], (DacEntry{0, 0, 0}));
  EXPECT_EQ(vga.Dac()[129], kDefaultPalette[129]);
  EXPECT_EQ(plasma.Wave[0], 0);
  EXPECT_EQ(plasma.Wave[63], 63);
  EXPECT_EQ(plasma.Wave[64], 63);
  EXPECT_EQ(plasma.Wave[127], 0);
}

TEST(Plasma, FramesRotateTheBlueRampAndWrap) {
  TestAdapter adapter;
  Vga& vga = adapter.vga;
  Plasma plasma;
  SetUpPlasma(plasma, vga);
  ShowPlasmaFrame(plasma, vga);
  for (int i = 0; i <= 63; ++i) ASSERT_EQ(vga.Dac()[i], (DacEntry{0, 0, static_cast<uint8_t>(i)}));
  for (int frame = 1; frame <= 64; ++frame) ShowPlasmaFrame(plasma, vga);  // frame 64 is the last shown
  EXPECT_EQ(vga.Dac()[0].blue, 63);
  EXPECT_EQ(vga.Dac()[63].blue, 0);
  for (int frame = 65; frame <= 127; ++frame) ShowPlasmaFrame(plasma, vga);
  EXPECT_EQ(plasma.CycleStart, 0);  // wrapped from 127, never 128
  EXPECT_EQ(plasma.ReadPos, 63);
}

TEST(Plasma, FirstPaletteComesFourRefreshesAfterTheLoopStarts) {
  PlasmaRun run(3);
  EXPECT_EQ(run.Run(), kPlasmaClosingLine);
  // The dark field at the loop's start, then one palette every four refreshes.
  ASSERT_EQ(run.backend.shown.size(), 4u);
  EXPECT_EQ(run.backend.shown[0].time, 0);
  EXPECT_EQ(run.backend.shown[0].palette[10], (Rgb8{0, 0, 0}));
  EXPECT_EQ(run.backend.shown[1].time, 4 * kRefreshPeriod);
  EXPECT_EQ(run.backend.shown[2].time, 8 * kRefreshPeriod);
  EXPECT_EQ(run.backend.shown[1].palette[10], (Rgb8{0, 0, To8Bit(10)}));
  EXPECT_EQ(run.backend.shown[2].palette[10], (Rgb8{0, 0, To8Bit(11)}));
}

TEST(Plasma, KeyWaitingAtStartStillShowsTheFieldAndOneFrame) {
  PlasmaRun run(0);
  run.backend.keyFromPoll = 1;
  EXPECT_EQ(run.Run(), kPlasmaClosingLine);
  ASSERT_EQ(run.backend.shown.size(), 2u);
  EXPECT_EQ(run.backend.shown[1].pixels[0], 31);
  EXPECT_EQ(run.backend.shown[1].palette[31], (Rgb8{0, 0, To8Bit(31)}));
}

#if defined(VGA_EXTENDED_SOFT) && (defined(__x86_64__) || defined(__i386__))
// On the software type, every field value is the x87's; the values before rounding may differ
// in the last bit where glibc's sinl is not correctly rounded, and their count is printed.
TEST(Plasma, FieldIsTheX87sValueByValue) {
  StartNumericEnvironment();
  TestAdapter adapter;
  Vga& vga = adapter.vga;
  Plasma plasma;
  SetUpPlasma(plasma, vga);
  const long double scale = 0x8.EE7A6CC58p-9L;  // the Real6 Scale, loaded
  EXPECT_EQ(BitsOf(plasma.Scale.Load()).significand, 0x8EE7A6CC58000000u);
  int lastBitDifferences = 0;
  for (int16_t y = 0; y <= 199; ++y) {
    for (int16_t x = 0; x <= 319; ++x) {
      const long double v = std::sin(y * scale * std::sqrt(static_cast<long double>(x + y))) * 31.0f + 31.0f;
      const auto offset = static_cast<uint16_t>(y * 320 + x);
      ASSERT_EQ(vga.FrameBuffer[offset], std::lrint(v)) << x << ", " << y;
      const Real soft = Sin(y * plasma.Scale * Sqrt(static_cast<Real>(x + y))) * 31.0f + 31.0f;
      lastBitDifferences += ToX87(soft) != v;
    }
  }
  std::printf("%d of the 64000 field values differ from the x87's in the last bit\n", lastBitDifferences);
}
#endif

TEST(Plasma, GoldenScreenshotAfterThreeFrames) {
  PlasmaRun run(3);
  run.Run();
  ExpectGolden("plasma-3.png", EncodePng(run.vga.CurrentPicture()));
}

}  // namespace
