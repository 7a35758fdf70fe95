/*
 * Checks a 6-byte floating-point type, rounding of halves to even, a pseudo-random generator and
 * the degree scale against exact bytes, states and thrown errors. Inputs that need exact bits are
 * built from sign, exponent and significand, then stored and compared byte for byte. A table's
 * rows share one loop, and the name or number streamed into a check tells which row failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "numeric/numeric.h"
#include "plasma/plasma.h"

namespace {

using Bytes = Real6::Bytes;

// An extended value from its sign, biased exponent and 64-bit significand.
Real Extended(bool negative, uint16_t exponent, uint64_t significand) {
  // The significand shows its integer bit at bit 63, so 2^63 with exponent 0x3FFF is 1.0. The sign
  // takes bit 15 of the exponent's word, so exponent has to stay below 0x8000.
  return FromBits({significand, static_cast<uint16_t>((negative ? 0x8000 : 0) | exponent)});
}

struct StoreCase {
  const char* name;
  Real value;
  Bytes bytes;
};

// Byte 0 is the extended exponent less 16254: 1.0 gives 16383 - 16254 = 129 = 0x81. The 39
// fraction bits are bits 62 to 24 of the significand, low byte first, so bit 23 alone decides the
// rounding. Underflow is judged before rounding: all ones just below 2^-128 store as zero, though
// rounding up would reach 2^-128.
TEST(Real6, StoresByTheFirstDroppedBit) {
  const uint64_t one = uint64_t{1} << 63;
  const StoreCase cases[] = {
      {"one", Real(1), {0x81, 0, 0, 0, 0, 0}},
      {"minus two", Real(-2), {0x82, 0, 0, 0, 0, 0x80}},
      {"zero", Real(0), {0, 0, 0, 0, 0, 0}},
      {"negative zero", -Real(0), {0, 0, 0, 0, 0, 0}},
      {"just below 2^-128", Extended(false, 16383 - 129, ~uint64_t{0}), {0, 0, 0, 0, 0, 0}},
      {"2^-128 is the smallest", Extended(false, 16383 - 128, one), {0x01, 0, 0, 0, 0, 0}},
      {"bit 23 alone rounds up", Extended(false, 0x3FFF, one | (1u << 23)), {0x81, 1, 0, 0, 0, 0}},
      {"bit 23 alone rounds up, negative", Extended(true, 0x3FFF, one | (1u << 23)), {0x81, 1, 0, 0, 0, 0x80}},
      {"bits below 23 are ignored", Extended(false, 0x3FFF, one | 0x7FFFFF), {0x81, 0, 0, 0, 0, 0}},
      {"carry into the exponent", Extended(false, 0x3FFF, ~uint64_t{0}), {0x82, 0, 0, 0, 0, 0}},
      {"largest below the overflow", Extended(false, 16254 + 255, ~uint64_t{0} << 24), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"0.1", Real(1) / Real(10), {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real6(c.value).bytes(), c.bytes) << c.name;
  }
}

TEST(Real6, OverflowIsRunTimeError205) {
  const Real overflowing[] = {
      Extended(false, 16383 + 127, uint64_t{1} << 63),      // exponent 256
      Extended(false, 16254 + 255, ~uint64_t{0}),           // rounds up past the top
      Extended(true, 16254 + 255, ~uint64_t{0}),
      Extended(false, 0x7FFE, ~uint64_t{0}) * Real(2),      // infinity
  };
  // Overflow is judged after rounding: all ones at exponent 255 carry to 256 and throw, while the
  // same value with its low 24 bits clear is stored above as the largest.
  for (Real x : overflowing) EXPECT_THROW(Real6{x}, Real6Overflow);
  EXPECT_STREQ(Real6Overflow().what(), "run-time error 205: floating-point overflow");
}

TEST(Real6, LoadsExactly) {
  EXPECT_EQ(Real6::FromBytes({0x81, 0, 0, 0, 0, 0}).Load(), Real(1));
  EXPECT_EQ(Real6::FromBytes({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).Load(), Real(0));  // E = 0 is zero
  EXPECT_EQ(Real6::FromBytes({0x82, 0, 0, 0, 0, 0xC0}).Load(), Real(-3));
  // Every stored value loads back to itself and stores to the same bytes.
  for (double value : {0.1, -1234.5678, 3.0e-38, 1.0e38, 0.066}) {
    const Real x = value;
    const Real6 stored(x);
    EXPECT_EQ(Real6(stored.Load()).bytes(), stored.bytes());
  }
}

TEST(Real6, FieldsAreWhereTheBytesSay) {
  struct Case {
    Bytes bytes;
    bool negative;
    uint8_t exponent;
    uint64_t fraction;
  };
  const Case cases[] = {
      {{0x81, 0, 0, 0, 0, 0}, false, 0x81, 0},
      {{0x82, 0, 0, 0, 0, 0xC0}, true, 0x82, uint64_t{1} << 38},
      {{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}, false, 0x7D, 0x4CCCCCCCCD},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, 0xFF, Real6::kFractionMask},
  };
  for (const auto& c : cases) {
    const Real6 value = Real6::FromBytes(c.bytes);
    EXPECT_EQ(value.Negative(), c.negative) << int(c.exponent);
    EXPECT_EQ(value.Exponent(), c.exponent);
    EXPECT_EQ(value.Fraction(), c.fraction) << int(c.exponent);
    EXPECT_EQ(Real6::FromFields(c.negative, c.exponent, c.fraction).bytes(), c.bytes) << int(c.exponent);
  }
}

TEST(RoundEven, HalvesGoToTheEvenNeighbour) {
  const int32_t expected[] = {-4, -3, -2, -2, -2, -1, 0, 0, 0, 1, 2, 2, 2, 3, 4};  // i / 2 for i = -7 .. 7
  for (int i = -7; i <= 7; ++i) EXPECT_EQ(RoundEven(Real(i) / Real(2)), expected[i + 7]) << i;
  EXPECT_EQ(RoundEven(Real(61.5)), 62);
  EXPECT_EQ(RoundEven(Real(62.5)), 62);
  EXPECT_EQ(RoundEven(Real(-0.5)), 0);
  EXPECT_EQ(RoundEven(Extended(false, 0x3FFD, ~uint64_t{0})), 0);  // just below one half
}

TEST(RandomGenerator, FirstStatesFromZero) {
  RandomGenerator random;
  // A draw first steps the state to RandSeed x 134775813 + 1 modulo 2^32, then scales it: from 0
  // the state is 1, and 1 x 65535 / 2^32 floors to 0. A limit of 0 still steps it.
  EXPECT_EQ(random.RandomBelow(65535), 0);
  EXPECT_EQ(random.RandSeed, 1u);
  EXPECT_EQ(random.RandomBelow(100), 3);  // floor(134775814 * 100 / 2^32)
  EXPECT_EQ(random.RandSeed, 134775814u);
  const uint32_t before = random.RandSeed;
  EXPECT_EQ(random.RandomBelow(0), 0);
  EXPECT_EQ(random.RandSeed, before * 134775813u + 1u);
}

TEST(RandomGenerator, SeedPacksTheTimeOfDay) {
  EXPECT_EQ(SeedFromTimeOfDay(13, 45, 30, 99), ((30u * 256 + 99) << 16) | (13u * 256 + 45));
  EXPECT_EQ(SeedFromTimeOfDay(0, 0, 0, 0), 0u);
}

TEST(PlasmaScale, IsTheExtendedConstantStoredAsReal6) {
  EXPECT_EQ(BitsOf(kDegreesToRadians).signExponent, 0x3FF9);
  EXPECT_EQ(BitsOf(kDegreesToRadians).significand, 0x8EE7A6CC584AA363u);
  // 0x3FF9 less 16254 is 0x7B. The significand's top 40 bits are 8E E7 A6 CC 58, the next byte 4A
  // starts with a 0 bit and is dropped, and 8E loses its integer bit to become 0E.
  EXPECT_EQ(Real6(Real6(Real(1)) * kDegreesToRadians).bytes(), (Bytes{0x7B, 0x58, 0xCC, 0xA6, 0xE7, 0x0E}));
}

}  // namespace
