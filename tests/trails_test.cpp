/*
 * Checks the trails effect from its parts up to complete runs. The tests of parts set fields of
 * the effect's state directly, call one step, then read the frame buffer, the DAC or the state.
 * Random choices are pinned through RandSeed, either by searching for a seed with the wanted draws
 * or by advancing a second generator from the same seed. Complete runs end by an exception, after
 * which the display is examined.
 */
#include <gtest/gtest.h>

#include <vector>

#include "outputs/png_writer.h"
#include "support/golden.h"
#include "support/adapter.h"
#include "trails/trails.h"

namespace {

// Trails on an adapter in graphics mode.
struct Fixture : TestAdapter {
  Trails trails;
  // Entering graphics mode clears the frame buffer and loads the default palette, so the tests can
  // take untouched pixels as 0 and untouched DAC entries as kDefaultPalette.
  explicit Fixture(LoopControl control = {}) : TestAdapter(control) { vga.SetVideoMode(kGraphicsMode); }
};

// A generator state whose next RandomBelow(2) draws are the given bits.
uint32_t SeedDrawing(const std::vector<int>& bits) {
  // Tries seeds upward from 0 and returns the first that fits; six bits take about 64 tries. The
  // loop has no other end, so the bits must be a sequence that some seed produces.
  for (uint32_t seed = 0;; ++seed) {
    RandomGenerator random{seed};
    bool matches = true;
    for (int bit : bits) matches = matches && random.RandomBelow(2) == bit;
    if (matches) return seed;
  }
}

TEST(BuildRampPalette, OnlyRedOn) {
  Fixture f;
  f.trails.random.RandSeed = SeedDrawing({1, 0, 0});
  BuildRampPalette(f.trails, f.vga);
  const auto& dac = f.vga.Dac();
  // The first draw switches red. Red climbs by half a level per entry to 63 at entry 126, then the
  // other two climb to 63 at entry 252. Halves go to the even number: entry 125 is 62.5 and
  // becomes 62, entry 249 is 123 / 2 = 61.5 and becomes 62 too.
  const std::pair<int, DacEntry> expected[] = {
      {0, {0, 0, 0}},     {1, {0, 0, 0}},      {2, {1, 0, 0}},      {3, {2, 0, 0}},
      {125, {62, 0, 0}},  {126, {63, 0, 0}},   {127, {63, 0, 0}},   {128, {63, 1, 1}},
      {249, {63, 62, 62}}, {252, {63, 63, 63}},
  };
  for (const auto& [index, entry] : expected) EXPECT_EQ(dac[index], entry) << index;
  // The ramp ends at entry 252; the last three keep what the mode set loaded.
  for (int i = 253; i <= 255; ++i) EXPECT_EQ(dac[i], kDefaultPalette[i]) << i;
}

TEST(BuildRampPalette, AllThreeOnIsAGreyRampThenWhite) {
  Fixture f;
  f.trails.random.RandSeed = SeedDrawing({1, 1, 1});
  BuildRampPalette(f.trails, f.vga);
  const uint8_t levels[] = {0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 6, 6, 7, 8};  // ties go to even
  for (int k = 0; k <= 15; ++k) EXPECT_EQ(f.vga.Dac()[k], (DacEntry{levels[k], levels[k], levels[k]})) << k;
  for (int k = 0; k <= 125; ++k) {
    const auto level = static_cast<uint8_t>(RoundEven(Real(k) / Real(2)));
    EXPECT_EQ(f.vga.Dac()[k], (DacEntry{level, level, level})) << k;
  }
  for (int k = 126; k <= 252; ++k) EXPECT_EQ(f.vga.Dac()[k], (DacEntry{63, 63, 63})) << k;
}

TEST(BuildRampPalette, BlackIsDrawnAgainAndTheScreenCleared) {
  Fixture f;
  f.vga.FrameBuffer[500] = 77;
  f.trails.random.RandSeed = SeedDrawing({0, 0, 0, 0, 0, 1});
  // A second generator, advanced by six draws, gives the state the effect must end on.
  RandomGenerator sixDraws{f.trails.random.RandSeed};
  for (int i = 0; i < 6; ++i) sixDraws.RandomBelow(2);
  BuildRampPalette(f.trails, f.vga);
  EXPECT_EQ(f.trails.random.RandSeed, sixDraws.RandSeed);  // exactly two rounds of three draws
  EXPECT_EQ(f.vga.Dac()[126], (DacEntry{0, 0, 63}));
  EXPECT_EQ(f.vga.FrameBuffer[500], 0);
}

TEST(DrawBrush, RaisesAnElevenSquareUpTo249) {
  Fixture f;
  f.trails.BrushX = 160;
  f.trails.BrushY = 100;
  for (int pass = 0; pass < 300; ++pass) DrawBrush(f.trails, f.vga);
  // One pixel beyond the brush on each side is scanned too, so a brush that is too wide or off
  // centre shows up.
  for (int y = 94; y <= 106; ++y) {
    for (int x = 154; x <= 166; ++x) {
      const bool inside = y >= 95 && y <= 105 && x >= 155 && x <= 165;
      EXPECT_EQ(f.vga.FrameBuffer[static_cast<uint16_t>(y * 320 + x)], inside ? 249 : 0) << x << "," << y;
    }
  }
  f.vga.FrameBuffer[100 * 320 + 160] = 252;  // above the ceiling: left alone
  DrawBrush(f.trails, f.vga);
  EXPECT_EQ(f.vga.FrameBuffer[100 * 320 + 160], 252);
}

TEST(TrailsIteration, ZeroAmplitudesAndSpeedsHoldTheBrush) {
  Fixture f;
  f.trails.Speed1 = Real(0);  // sin(Phase1) stays 0: the brush stays in column 160
  f.trails.Speed2 = Real(7) / Real(1500);
  f.trails.Speed3 = Real(5) / Real(1500);
  f.trails.Speed4 = Real(3) / Real(1500);
  f.trails.AmpX = 149;
  f.trails.AmpY = 0;
  for (int i = 0; i < 2000; ++i) {
    TrailsIteration(f.trails, f.vga);
    ASSERT_EQ(f.trails.BrushX, 160);
    ASSERT_EQ(f.trails.BrushY, 100);
  }
  EXPECT_EQ(f.trails.Phase1.Load(), Real(0));
  // A phase that moved shows that the iterations did run, and the brush stood still because of its
  // zero factors.
  EXPECT_NE(f.trails.Phase2.Load(), Real(0));
}

TEST(TrailsIteration, ReconfiguresOnlyAfterTheCountPasses10000) {
  Fixture f;
  f.trails.FrameCount = 9999.0;
  f.trails.random.RandSeed = 12345;
  TrailsIteration(f.trails, f.vga);  // 10000: not yet
  EXPECT_EQ(f.trails.FrameCount, 10000.0);
  EXPECT_EQ(f.trails.random.RandSeed, 12345u);
  EXPECT_NE(f.vga.FrameBuffer[100 * 320 + 160], 0);
  TrailsIteration(f.trails, f.vga);  // 10001: new speeds, amplitudes and colour on a cleared screen
  EXPECT_EQ(f.trails.FrameCount, 0.0);
  EXPECT_NE(f.trails.random.RandSeed, 12345u);
  EXPECT_EQ(f.vga.FrameBuffer[100 * 320 + 160], 0);
}

TEST(Reconfigure, DrawsInOrderSpeedsThenAmplitudesThenColour) {
  Fixture f;
  f.trails.random.RandSeed = 99;
  RandomGenerator expected{99};
  // Braced initialisers are evaluated left to right, so the draws happen in the order of the
  // speeds.
  const uint16_t speeds[4] = {expected.RandomBelow(100), expected.RandomBelow(100), expected.RandomBelow(100),
                              expected.RandomBelow(100)};
  const uint16_t ampX = expected.RandomBelow(150), ampY = expected.RandomBelow(90);
  Reconfigure(f.trails, f.vga);
  EXPECT_EQ(f.trails.Speed1.bytes(), Real6(Real(speeds[0]) / Real(1500)).bytes());
  EXPECT_EQ(f.trails.Speed4.bytes(), Real6(Real(speeds[3]) / Real(1500)).bytes());
  EXPECT_EQ(f.trails.AmpX, ampX);
  EXPECT_EQ(f.trails.AmpY, ampY);
}

// Runs the program to its sign-off.
void RunToSignOff(Vga& vga, uint32_t seed, PathArithmetic arithmetic = PathArithmetic::Double) {
  try {
    RunTrails(vga, seed, arithmetic);
  } catch (const SignedOff& end) {
    EXPECT_EQ(end.text, kTrailsClosingLine);
  }
}

TEST(RunTrails, KeyAtStartEndsAfterOneIterationOnAClearedScreen) {
  TestAdapter a;
  a.backend.keyFromPoll = 1;
  RunToSignOff(a.vga, 1);
  const uint8_t* pixels = a.vga.FrameBuffer.data();
  EXPECT_EQ(std::count(pixels, pixels + 64000, 0), 64000);  // the first stamp was cleared at once
  EXPECT_EQ(a.vga.Dac()[252], (DacEntry{63, 63, 63}));
}

TEST(RunTrails, GoldenPictures) {
  struct Case {
    uint32_t seed;
    uint64_t steps;
  };
  for (const Case c : {Case{1, 3000}, Case{1, 10001}, Case{2026, 7000}, Case{2026, 10002}}) {
    for (const PathArithmetic arithmetic : {PathArithmetic::Double, PathArithmetic::Extended}) {
      TestAdapter a({.steps = c.steps});
      RunToSignOff(a.vga, c.seed, arithmetic);
      // The file name leaves out the arithmetic, so Double and Extended must both match the same
      // picture. The step counts lie on both sides of 10000, where the effect reconfigures.
      ExpectGolden("trails-" + std::to_string(c.seed) + "-" + std::to_string(c.steps) + ".png",
                   EncodePng(a.vga.CurrentPicture()));
    }
  }
}

}  // namespace
