/*
 * Checks SoftExtended arithmetic, square roots, comparisons and conversions bit for bit.
 * KnownResults compares against fixed bit patterns; the AgainstTheX87 tests, built where
 * HAVE_X87_REFERENCE is defined, run the same operation on long double. There an operand starts as
 * a SoftExtended and passes through ToX87 for the hardware's turn, and an extended result comes
 * back through FromX87 so that both sides meet in one format. Those tests draw on the edge values
 * of TellingValues, and all but the first add generated operands from the fixture's operands_.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "numeric/numeric.h"
#include "support/extended_cases.h"

namespace {

// The format stores its leading 1 explicitly, so a normal number's significand has this bit set;
// with exponent 0x3FFF it is exactly 1.0.
constexpr uint64_t kOne = uint64_t{1} << 63;

// Bit 15 of signExponent is the sign and the rest the exponent, biased by 0x3FFF. For -7, 0xC001
// is a minus sign with exponent 2, and 0xE000000000000000 is 1.75, giving -(1.75 x 4).
SoftExtended Bits(uint16_t signExponent, uint64_t significand) { return SoftExtended::FromBits(signExponent, significand); }

// Results that hold on every machine: the x87's, worked out by hand.
TEST(SoftExtended, KnownResults) {
  const SoftExtended one = 1, two = 2, three = 3;
  const struct {
    const char* name;
    SoftExtended actual, expected;
  } cases[] = {
      {"1 / 3", one / three, Bits(0x3FFD, 0xAAAAAAAAAAAAAAAB)},
      {"2 / 3", two / three, Bits(0x3FFE, 0xAAAAAAAAAAAAAAAB)},
      {"sqrt 2", Sqrt(two), Bits(0x3FFF, 0xB504F333F9DE6484)},
      {"1 + 2^-64 ties to even", one + Bits(0x3FBF, kOne), one},
      {"1 + 3 x 2^-64 ties to even, up", Bits(0x3FFF, kOne | 1) + Bits(0x3FBF, kOne), Bits(0x3FFF, kOne | 2)},
      {"1 - 2^-64 is exact", one - Bits(0x3FBF, kOne), Bits(0x3FFE, ~uint64_t{0})},
      {"1 - 2^-65 ties to even, up", one - Bits(0x3FBE, kOne), one},
      {"carry into the exponent", Bits(0x3FFF, ~uint64_t{0}) + Bits(0x3FBF, kOne), two},
      {"x - x is +0", three - three, Bits(0, 0)},
      {"-0 + -0 is -0", Bits(0x8000, 0) + Bits(0x8000, 0), Bits(0x8000, 0)},
      {"largest x 2 overflows", Bits(0x7FFE, ~uint64_t{0}) * two, Bits(0x7FFF, kOne)},
      {"smallest normal / 2 is a denormal", Bits(0x0001, kOne) / two, Bits(0x0000, kOne >> 1)},
      {"smallest denormal / 2 ties to zero", Bits(0x0000, 1) / two, Bits(0, 0)},
      {"3 x smallest denormal / 2 ties to even", Bits(0x0000, 3) / two, Bits(0, 2)},
      {"1.5f", SoftExtended(1.5f), Bits(0x3FFF, 0xC000000000000000)},
      {"0.1", SoftExtended(0.1), Bits(0x3FFB, 0xCCCCCCCCCCCCD000)},
      {"-7", SoftExtended(-7), Bits(0xC001, 0xE000000000000000)},
      {"INT64_MIN", SoftExtended(INT64_MIN), Bits(0xC03E, kOne)},
  };
  // Compared by bits because == takes -0 and +0 as equal, which would hide a wrong sign of zero.
  for (const auto& c : cases) EXPECT_PRED2(SameBits, c.actual, c.expected) << c.name << ": " << Describe(c.actual);
  EXPECT_EQ(RoundToInt64(SoftExtended(2.5)), 2);
  EXPECT_EQ(RoundToInt64(SoftExtended(-3.5)), -4);
  EXPECT_EQ(RoundToInt64(Bits(0x403E, kOne)), INT64_MIN);  // 2^63 is out of range
  // This rounds twice, to 64 bits and then to 53. The quotient's low 11 bits are 0x2AB = 683,
  // under the halfway 1024, so it rounds down to the double that direct division gives.
  EXPECT_EQ(static_cast<double>(one / three), 1.0 / 3.0);
  EXPECT_TRUE(IsNaN(Sqrt(-one)));
  EXPECT_TRUE(Bits(0x8000, 0) == Bits(0, 0));
  EXPECT_TRUE(-one < Bits(0, 0) && Bits(0, 1) > Bits(0, 0) && two >= two);
  EXPECT_FALSE(Sqrt(-one) == Sqrt(-one));
}

#if defined(HAVE_X87_REFERENCE)

// Needs a long double that is the x87's 80-bit format, since its results are the expected values.
class AgainstTheX87 : public testing::Test {
 protected:
  void SetUp() override { StartNumericEnvironment(); }

  // Counts the cases where `soft` and `x87` differ, naming the first few.
  template <typename Check>
  void ExpectNoMismatch(const char* what, uint64_t cases, Check check) {
    // check returns true on a match and otherwise fills in failure, which starts empty for each
    // case. Counting goes on past the fifth message so that the last line gives the full total.
    uint64_t mismatches = 0;
    for (uint64_t i = 0; i < cases; ++i) {
      std::string failure;
      if (!check(failure)) {
        if (++mismatches <= 5) ADD_FAILURE() << what << ": " << failure;
      }
    }
    EXPECT_EQ(mismatches, 0u) << what << " in " << cases << " cases";
  }

  // GoogleTest builds a new fixture for each test, so each starts from this seed whichever tests
  // ran before it.
  ExtendedOperands operands_{2026};
};

// Every pair of these, in every operation: zeros, infinities, the ends of the range, denormals,
// and quiet and signalling NaNs (of two, the x87 keeps the larger significand).
std::vector<SoftExtended> TellingValues() {
  std::vector<SoftExtended> values;
  // Fifteen patterns under both signs make 30 values, hence 900 ordered pairs for each operation.
  // The patterns leave bit 15 clear, so OR can add the sign.
  for (uint16_t sign : {uint16_t{0}, uint16_t{0x8000}}) {
    for (const auto& [exponent, significand] : std::initializer_list<std::pair<uint16_t, uint64_t>>{
             {0, 0}, {0x7FFF, kOne}, {0, 1}, {0, kOne - 1}, {1, kOne}, {0x7FFE, ~uint64_t{0}}, {0x3FFF, kOne},
             {0x3FFF, ~uint64_t{0}}, {0x3FFF, kOne | 1}, {0x3FBF, kOne}, {0x3FBE, kOne | 1}, {0x4006, 0xF800000000000000},
             {0x7FFF, 0xC000000000000001}, {0x7FFF, 0xC000000000000000}, {0x7FFF, kOne | 3}}) {
      values.push_back(Bits(static_cast<uint16_t>(sign | exponent), significand));
    }
  }
  return values;
}

struct BinaryOperation {
  const char* name;
  std::function<SoftExtended(SoftExtended, SoftExtended)> soft;
  std::function<long double(long double, long double)> x87;
};

const BinaryOperation kOperations[] = {
    {"+", [](SoftExtended a, SoftExtended b) { return a + b; }, [](long double a, long double b) { return a + b; }},
    {"-", [](SoftExtended a, SoftExtended b) { return a - b; }, [](long double a, long double b) { return a - b; }},
    {"*", [](SoftExtended a, SoftExtended b) { return a * b; }, [](long double a, long double b) { return a * b; }},
    {"/", [](SoftExtended a, SoftExtended b) { return a / b; }, [](long double a, long double b) { return a / b; }},
};

// Takes the x87's answer as the right one and writes failure only on a mismatch. Operand order
// must be the same on both sides, as - and / depend on it.
bool SameResult(const BinaryOperation& operation, SoftExtended a, SoftExtended b, std::string& failure) {
  const SoftExtended soft = operation.soft(a, b), x87 = FromX87(operation.x87(ToX87(a), ToX87(b)));
  if (SameBits(soft, x87)) return true;
  failure = Describe(a) + " " + operation.name + " " + Describe(b) + " = " + Describe(x87) + ", not " + Describe(soft);
  return false;
}

TEST_F(AgainstTheX87, ArithmeticOnTellingPairs) {
  const std::vector<SoftExtended> values = TellingValues();
  for (const BinaryOperation& operation : kOperations) {
    for (SoftExtended a : values) {
      for (SoftExtended b : values) {
        std::string failure;
        EXPECT_TRUE(SameResult(operation, a, b, failure)) << failure;
      }
    }
  }
}

TEST_F(AgainstTheX87, ArithmeticOnRandomPairs) {
  for (const BinaryOperation& operation : kOperations) {
    ExpectNoMismatch(operation.name, CasesPerOperation(), [&](std::string& failure) {
      // Drawn inside the check, so every case gets a new pair, and the next operation carries on
      // from where this one stopped.
      const auto [a, b] = operands_.Pair();
      return SameResult(operation, a, b, failure);
    });
  }
}

TEST_F(AgainstTheX87, SquareRoot) {
  std::vector<SoftExtended> values = TellingValues();
  for (uint64_t i = 0; i < CasesPerOperation(); ++i) values.push_back(operands_.Any());
  // Perfect squares and their neighbours.
  for (uint64_t i = 0; i < 1000; ++i) {
    // An odd number below 2^32, so never zero, and its square is below 2^64: it fits the
    // significand exactly and its root must come out exact.
    const uint64_t root = operands_.Bits() >> 32 | 1;
    const SoftExtended square = SoftExtended(root) * SoftExtended(root);
    // The neighbour one step below the square has no exact root and tests rounding right beside
    // one.
    values.insert(values.end(), {square, FromX87(std::nextafter(ToX87(square), 0.0L))});
  }
  uint64_t mismatches = 0;
  for (SoftExtended x : values) {
    const SoftExtended soft = Sqrt(x), x87 = FromX87(std::sqrt(ToX87(x)));
    if (!SameBits(soft, x87) && ++mismatches <= 5) ADD_FAILURE() << "sqrt " << Describe(x) << " = " << Describe(x87) << ", not " << Describe(soft);
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST_F(AgainstTheX87, Comparisons) {
  const std::vector<SoftExtended> values = TellingValues();
  const auto same = [](SoftExtended a, SoftExtended b, std::string& failure) {
    const long double x = ToX87(a), y = ToX87(b);
    // With a NaN on either side all four are false on the x87, and the soft operators must agree.
    if ((a < b) == (x < y) && (a == b) == (x == y) && (a <= b) == (x <= y) && (a > b) == (x > y)) return true;
    failure = Describe(a) + " against " + Describe(b);
    return false;
  };
  for (SoftExtended a : values) {
    for (SoftExtended b : values) {
      std::string failure;
      EXPECT_TRUE(same(a, b, failure)) << failure;
    }
  }
  ExpectNoMismatch("comparison", CasesPerOperation(), [&](std::string& failure) {
    const auto [a, b] = operands_.Pair();
    return same(a, b, failure);
  });
}

TEST_F(AgainstTheX87, Conversions) {
  std::mt19937_64 random(7);
  ExpectNoMismatch("from integers, float and double", CasesPerOperation(), [&](std::string& failure) {
    // The random shift spreads the magnitudes from one bit to 64. Shifts of 41 or more leave under
    // 23 bits, which asFloat reads as zero or a subnormal.
    const uint64_t bits = random() >> (random() % 64);
    const auto asFloat = std::bit_cast<float>(static_cast<uint32_t>(bits));
    const auto asDouble = std::bit_cast<double>(random());
    const bool same = SameBits(SoftExtended(static_cast<int64_t>(bits)), FromX87(static_cast<long double>(static_cast<int64_t>(bits)))) &&
                      SameBits(SoftExtended(static_cast<int32_t>(bits)), FromX87(static_cast<long double>(static_cast<int32_t>(bits)))) &&
                      SameBits(SoftExtended(static_cast<int16_t>(bits)), FromX87(static_cast<long double>(static_cast<int16_t>(bits)))) &&
                      SameBits(SoftExtended(asFloat), FromX87(static_cast<long double>(asFloat))) &&
                      SameBits(SoftExtended(asDouble), FromX87(static_cast<long double>(asDouble)));
    if (!same) failure = "bits " + std::to_string(bits);
    return same;
  });
  std::vector<SoftExtended> values = TellingValues();
  for (uint64_t i = 0; i < CasesPerOperation(); ++i) {
    values.push_back(operands_.Any());
    // 2^-1074 is double's smallest subnormal; adding 0 to 69 runs up to 2^-1005, across the step
    // to normal numbers at 2^-1022.
    values.push_back(operands_.Near(0x3FFF - 1022 - 52 + static_cast<int>(random() % 70), 2));  // double's subnormals
    values.push_back(operands_.Near(0x3FFF + 1023, 1));  // double's overflow
    // Exponents from -2 to 63: from quarters, which round to 0, up to 2^63, just beyond int64_t.
    values.push_back(operands_.Near(0x3FFF + static_cast<int>(random() % 66) - 2, 0));  // integers, halves
  }
  uint64_t mismatches = 0;
  for (SoftExtended x : values) {
    const double soft = static_cast<double>(x), x87 = static_cast<double>(ToX87(x));
    // Compared as bits so that equal NaNs match and zeros of different sign do not.
    const bool sameDouble = std::bit_cast<uint64_t>(soft) == std::bit_cast<uint64_t>(x87);
    const bool sameInteger = RoundToInt64(x) == std::llrint(ToX87(x));
    if ((!sameDouble || !sameInteger) && ++mismatches <= 5) {
      ADD_FAILURE() << Describe(x) << ": double " << x87 << " / " << soft << ", integer " << std::llrint(ToX87(x)) << " / " << RoundToInt64(x);
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

#endif

}  // namespace
