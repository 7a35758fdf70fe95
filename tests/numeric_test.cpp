#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "numeric/numeric.h"
#include "plasma/plasma.h"

namespace {

using Bytes = Real6::Bytes;

// An extended value from its sign, biased exponent and 64-bit significand.
Real Extended(bool negative, uint16_t exponent, uint64_t significand) {
  Real x = 0;
  const uint16_t signExponent = static_cast<uint16_t>((negative ? 0x8000 : 0) | exponent);
  std::memcpy(&x, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &signExponent, 2);
  return x;
}

struct StoreCase {
  const char* name;
  Real value;
  Bytes bytes;
};

TEST(Real6, StoresByTheFirstDroppedBit) {
  const uint64_t one = uint64_t{1} << 63;
  const StoreCase cases[] = {
      {"one", 1.0L, {0x81, 0, 0, 0, 0, 0}},
      {"minus two", -2.0L, {0x82, 0, 0, 0, 0, 0x80}},
      {"zero", 0.0L, {0, 0, 0, 0, 0, 0}},
      {"negative zero", -0.0L, {0, 0, 0, 0, 0, 0}},
      {"just below 2^-128", std::nextafter(std::ldexp(1.0L, -128), 0.0L), {0, 0, 0, 0, 0, 0}},
      {"2^-128 is the smallest", std::ldexp(1.0L, -128), {0x01, 0, 0, 0, 0, 0}},
      {"bit 23 alone rounds up", Extended(false, 0x3FFF, one | (1u << 23)), {0x81, 1, 0, 0, 0, 0}},
      {"bit 23 alone rounds up, negative", Extended(true, 0x3FFF, one | (1u << 23)), {0x81, 1, 0, 0, 0, 0x80}},
      {"bits below 23 are ignored", Extended(false, 0x3FFF, one | 0x7FFFFF), {0x81, 0, 0, 0, 0, 0}},
      {"carry into the exponent", Extended(false, 0x3FFF, ~uint64_t{0}), {0x82, 0, 0, 0, 0, 0}},
      {"largest below the overflow", Extended(false, 16254 + 255, ~uint64_t{0} << 24), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"0.1", 0.1L, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real6(c.value).bytes(), c.bytes) << c.name;
  }
}

TEST(Real6, OverflowIsRunTimeError205) {
  const Real overflowing[] = {
      std::ldexp(1.0L, 127),                                // exponent 256
      Extended(false, 16254 + 255, ~uint64_t{0}),           // rounds up past the top
      Extended(true, 16254 + 255, ~uint64_t{0}),
      std::numeric_limits<Real>::infinity(),
  };
  for (Real x : overflowing) EXPECT_THROW(Real6{x}, Real6Overflow);
  EXPECT_STREQ(Real6Overflow().what(), "run-time error 205: floating-point overflow");
}

TEST(Real6, LoadsExactly) {
  EXPECT_EQ(Real6::FromBytes({0x81, 0, 0, 0, 0, 0}).Load(), 1.0L);
  EXPECT_EQ(Real6::FromBytes({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).Load(), 0.0L);  // E = 0 is zero
  EXPECT_EQ(Real6::FromBytes({0x82, 0, 0, 0, 0, 0xC0}).Load(), -3.0L);
  // Every stored value loads back to itself and stores to the same bytes.
  for (Real x : {0.1L, -1234.5678L, 3.0e-38L, 1.0e38L, 0.066L}) {
    const Real6 stored(x);
    EXPECT_EQ(Real6(stored.Load()).bytes(), stored.bytes());
  }
}

TEST(RoundEven, HalvesGoToTheEvenNeighbour) {
  const int32_t expected[] = {-4, -3, -2, -2, -2, -1, 0, 0, 0, 1, 2, 2, 2, 3, 4};  // i / 2 for i = -7 .. 7
  for (int i = -7; i <= 7; ++i) EXPECT_EQ(RoundEven(i / 2.0L), expected[i + 7]) << i;
  EXPECT_EQ(RoundEven(61.5L), 62);
  EXPECT_EQ(RoundEven(62.5L), 62);
  EXPECT_EQ(RoundEven(-0.5L), 0);
  EXPECT_EQ(RoundEven(0.49999999999999999999L), 0);
}

TEST(RandomGenerator, FirstStatesFromZero) {
  RandomGenerator random;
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
  uint64_t significand;
  uint16_t exponent;
  std::memcpy(&significand, &kDegreesToRadians, 8);
  std::memcpy(&exponent, reinterpret_cast<const char*>(&kDegreesToRadians) + 8, 2);
  EXPECT_EQ(exponent, 0x3FF9);
  EXPECT_EQ(significand, 0x8EE7A6CC584AA363u);
  EXPECT_EQ(Real6(Real6(1.0L) * kDegreesToRadians).bytes(), (Bytes{0x7B, 0x58, 0xCC, 0xA6, 0xE7, 0x0E}));
}

}  // namespace
