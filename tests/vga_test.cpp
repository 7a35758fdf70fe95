/*
 * Pins down how the emulated display behaves towards a program: mode changes, the palette, the
 * wrapping frame buffer and the sign-off exception. It also checks the two conversions from DAC
 * intensities to 8 bits, To8Bit and the kNearestDacLevel table, the second against a search
 * through the first.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "adapter/vga.h"
#include "support/adapter.h"

namespace {

TEST(Vga, GraphicsModeClearsMemoryAndLoadsTheDefaultPalette) {
  TestAdapter a;
  a.vga.SetVideoMode(kGraphicsMode);
  a.vga.FrameBuffer[123] = 7;
  a.vga.FrameBuffer[65535] = 9;
  a.vga.SetDacEntry(5, 1, 2, 3);
  a.vga.SetVideoMode(kGraphicsMode);
  // The counter is an int because a uint16_t would wrap to 0 before reaching 65536 and the loop
  // would not end.
  for (int offset = 0; offset < 65536; ++offset) ASSERT_EQ(a.vga.FrameBuffer[static_cast<uint16_t>(offset)], 0);
  EXPECT_EQ(a.vga.Dac(), kDefaultPalette);
  EXPECT_EQ(a.vga.Mode(), kGraphicsMode);
}

TEST(Vga, DefaultPaletteLandmarks) {
  EXPECT_EQ(kDefaultPalette[1], (DacEntry{0, 0, 42}));
  EXPECT_EQ(kDefaultPalette[6], (DacEntry{42, 21, 0}));
  EXPECT_EQ(kDefaultPalette[15], (DacEntry{63, 63, 63}));
  EXPECT_EQ(kDefaultPalette[16 + 7], (DacEntry{24, 24, 24}));
  EXPECT_EQ(kDefaultPalette[32], (DacEntry{0, 0, 63}));
  EXPECT_EQ(kDefaultPalette[40], (DacEntry{63, 0, 0}));
  EXPECT_EQ(kDefaultPalette[104], (DacEntry{0, 0, 28}));
  EXPECT_EQ(kDefaultPalette[247], (DacEntry{11, 12, 16}));
  EXPECT_EQ(kDefaultPalette[255], (DacEntry{0, 0, 0}));
}

TEST(Vga, SetDacEntryChangesThatEntryAlone) {
  TestAdapter a;
  a.vga.SetVideoMode(kGraphicsMode);
  a.vga.SetDacEntry(252, 63, 63, 63);
  auto expected = kDefaultPalette;
  expected[252] = {63, 63, 63};
  EXPECT_EQ(a.vga.Dac(), expected);
  // Only the low six bits count: 0x41 is 65 and leaves 1, 0x80 leaves 0, 0xFF leaves 63.
  a.vga.SetDacEntry(3, 0x41, 0x80, 0xFF);  // the DAC keeps 6 bits
  EXPECT_EQ(a.vga.Dac()[3], (DacEntry{1, 0, 63}));
}

TEST(Vga, FrameBufferOffsetsWrapAt64KiB) {
  TestAdapter a;
  // 65537 becomes 1 in the cast, as in 16-bit offset arithmetic.
  a.vga.FrameBuffer[static_cast<uint16_t>(65535 + 2)] = 5;
  EXPECT_EQ(a.vga.FrameBuffer[1], 5);
}

TEST(Vga, TextModeHandsTheDisplayBack) {
  TestAdapter a;
  a.vga.SetVideoMode(kGraphicsMode);
  a.vga.SetVideoMode(kTextMode);
  EXPECT_EQ(a.backend.closes, 1);
}

TEST(Vga, SignOffCarriesTheClosingLine) {
  TestAdapter a;
  const std::string line(58, 'x');
  try {
    a.vga.SignOff(line);
    FAIL() << "SignOff returned";
  } catch (const SignedOff& end) {
    EXPECT_EQ(end.text, line);
  }
}

TEST(Vga, SixBitIntensitiesExpandToEightBits) {
  EXPECT_EQ(To8Bit(0), 0);
  EXPECT_EQ(To8Bit(1), 4);
  EXPECT_EQ(To8Bit(42), 170);
  EXPECT_EQ(To8Bit(63), 255);
}

// A mix of DAC colours rounds each intensity to the nearest one the DAC shows, the lower of two as near.
TEST(Vga, EveryIntensityHasTheNearestDacLevel) {
  for (int value = 0; value < 256; ++value) {
    int best = 0;
    for (int level = 1; level < 64; ++level) {
      // The strict comparison keeps the earlier, lower level on a tie: 2 is as far from 0 as from
      // 4 and stays with 0.
      if (std::abs(To8Bit(level) - value) < std::abs(To8Bit(best) - value)) best = level;
    }
    EXPECT_EQ(kNearestDacLevel[value], To8Bit(best)) << value;
  }
  EXPECT_EQ(kNearestDacLevel[2], 0);  // halfway between 0 and 4
  EXPECT_EQ(kNearestDacLevel[64], 65);
}

}  // namespace
