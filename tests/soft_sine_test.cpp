// The software sine and cosine against MPFR's, correctly rounded to 64 bits, and (on x86) a
// count of where glibc's sinl and cosl differ from them.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "numeric/soft_extended_internal.h"
#include "support/extended_cases.h"

namespace {

// Checks Sin and Cos of the software extended type bit for bit against MPFR working at the same
// 64-bit precision. Arguments builds named groups of operands from fixed seeds; the main test runs
// each operand and its negation through both functions, while MpfrSine carries the argument into
// MPFR and the rounded result back. One test checks the tables of 2/pi and pi/4 words against
// MPFR's own pi, and another pins zeros, tiny values, a denormal and infinities without MPFR.
constexpr uint64_t kOne = uint64_t{1} << 63;

// An MPFR number of 64 bits, exact for every SoftExtended.
class Mpfr {
 public:
  explicit Mpfr(mpfr_prec_t precision = 64) { mpfr_init2(value_, precision); }
  ~Mpfr() { mpfr_clear(value_); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  mpfr_ptr get() { return value_; }

  void Set(SoftExtended x) {
    const int exponent = x.signExponent() & 0x7FFF;
    // The significand is taken as an integer whose lowest bit weighs 2^(exponent - 16383 - 63), so
    // 1.0 with exponent 16383 is 2^63 x 2^-63. A denormal stores exponent 0 but has the weight of
    // exponent 1. Infinity and NaN have no case here, so x must be finite.
    mpfr_set_ui_2exp(value_, x.significand(), (exponent == 0 ? 1 : exponent) - 16383 - 63, MPFR_RNDN);
    if ((x.signExponent() & 0x8000) != 0) mpfr_neg(value_, value_, MPFR_RNDN);
  }

  // The value, which must be exact in the extended format.
  SoftExtended Get() {
    // Zero leaves first, with its sign: it has no leading bit to move to the top, and the shift by
    // 64 would be undefined.
    if (mpfr_zero_p(value_)) return SoftExtended::FromBits(mpfr_signbit(value_) ? 0x8000 : 0, 0);
    mpz_t integer;
    mpz_init(integer);
    long exponent = mpfr_get_z_2exp(integer, value_);
    const bool negative = mpz_sgn(integer) < 0;
    mpz_abs(integer, integer);
    uint64_t significand = mpz_get_ui(integer);
    mpz_clear(integer);
    const int shift = std::countl_zero(significand);
    significand <<= shift;
    exponent -= shift;
    if (exponent + 63 + 16383 < 1) {  // a denormal
      // FromBits(0, 5) arrives here normalised to 5 x 2^61 with a biased exponent of -60; shifting
      // right by 61 gives 5 again, and the exponent set next makes the stored field 0.
      significand >>= 1 - (exponent + 63 + 16383);
      exponent = -63 - 16383;
    }
    return SoftExtended::FromBits(static_cast<uint16_t>((negative ? 0x8000 : 0) | (exponent + 63 + 16383)), significand);
  }

 private:
  mpfr_t value_;
};

SoftExtended MpfrSine(SoftExtended x, bool cosine) {
  Mpfr argument, result;
  argument.Set(x);
  if (cosine) {
    mpfr_cos(result.get(), argument.get(), MPFR_RNDN);
  } else {
    mpfr_sin(result.get(), argument.get(), MPFR_RNDN);
  }
  return result.Get();
}

TEST(SoftSine, ReductionConstantsAreMpfrs) {
  Mpfr pi(64 * 300), value(64 * 300);
  mpfr_const_pi(pi.get(), MPFR_RNDN);
  // Reads value as it stands at the call, so value must be set first. Each pass moves the next 64
  // bits of the fraction above the point, compares them and takes them off. A failed ASSERT_EQ
  // leaves only this lambda, so the other table is still checked.
  const auto expectWords = [&](const uint64_t* words, int count, const char* name) {
    Mpfr rest(64 * 300);
    mpfr_frac(rest.get(), value.get(), MPFR_RNDN);
    for (int i = 0; i < count; ++i) {
      mpfr_mul_2ui(rest.get(), rest.get(), 64, MPFR_RNDN);
      Mpfr whole(64 * 300);
      mpfr_floor(whole.get(), rest.get());
      mpfr_sub(rest.get(), rest.get(), whole.get(), MPFR_RNDN);
      ASSERT_EQ(mpfr_get_uj(whole.get(), MPFR_RNDN), words[i]) << name << " word " << i;
    }
  };
  mpfr_ui_div(value.get(), 2, pi.get(), MPFR_RNDN);
  expectWords(soft_extended::kTwoOverPiBits, soft_extended::kTwoOverPiWords, "2/pi");
  mpfr_div_ui(value.get(), pi.get(), 4, MPFR_RNDN);
  expectWords(soft_extended::kQuarterPiBits, soft_extended::kQuarterPiWords, "pi/4");
}

// A Real6 value: 40 significant bits, exponents up to `largest`.
SoftExtended Real6Valued(std::mt19937_64& random, int largest) {
  // With largest at 40 the draw is 0 to 79, so the exponent runs from -40 to 39 and the value
  // stays below 2^40.
  const int exponent = static_cast<int>(random() % (largest + 40)) - 40;
  return SoftExtended::FromBits(static_cast<uint16_t>(16383 + exponent), (kOne | random()) & ~((uint64_t{1} << 24) - 1));
}

// The extended values nearest k pi/2 and a few units on either side.
std::vector<SoftExtended> NearMultiplesOfHalfPi(std::mt19937_64& random, uint64_t count) {
  std::vector<SoftExtended> values;
  Mpfr halfPi(256), multiple(256), nearest;
  mpfr_const_pi(halfPi.get(), MPFR_RNDN);
  mpfr_div_2ui(halfPi.get(), halfPi.get(), 1, MPFR_RNDN);
  while (values.size() < count) {
    // The varying shift spreads k over the powers of two: 24 leaves up to 2^40, 63 leaves 1 or 2.
    // Adding 1 keeps k off zero.
    const uint64_t k = 1 + (random() >> (24 + random() % 40));  // up to 2^40 / (pi / 2)
    mpfr_mul_ui(multiple.get(), halfPi.get(), k, MPFR_RNDN);
    mpfr_set(nearest.get(), multiple.get(), MPFR_RNDN);
    const SoftExtended centre = nearest.Get();
    for (int step = -2; step <= 2; ++step) {
      values.push_back(SoftExtended::FromBits(centre.signExponent(), centre.significand() + step));
    }
  }
  return values;
}

// The arguments of the plasma's 64 000 sines, exactly as the field forms them.
std::vector<SoftExtended> PlasmaArguments() {
  const SoftExtended scale = SoftExtended::FromBits(0x3FF9, 0x8EE7A6CC58000000);  // the stored Real6
  std::vector<SoftExtended> values;
  for (int y = 0; y <= 199; ++y) {
    for (int x = 0; x <= 319; ++x) values.push_back((SoftExtended(y) * scale) * Sqrt(SoftExtended(x + y)));
  }
  return values;
}

struct Category {
  const char* name;
  std::vector<SoftExtended> arguments;
};

std::vector<Category> Arguments(uint64_t count) {
  // Drawn from in the order uniform, phases, huge, near multiples, so an extra draw in one group
  // changes the arguments of those after it.
  std::mt19937_64 random(99);
  ExtendedOperands operands(5);
  Category uniform{"uniform up to 100 and log-uniform up to 2^40", {}};
  for (uint64_t i = 0; i < count / 4; ++i) {
    uniform.arguments.push_back(SoftExtended(static_cast<double>(random() >> 11) * 0x1p-53 * 100.0));
    // Near returns a denormal or a value at an end of the range in 3 of 64 draws, whatever
    // exponent it is given, so this group reaches beyond 2^40 too.
    uniform.arguments.push_back(operands.Near(16383 + static_cast<int>(random() % 80) - 40, 0));
  }
  Category phases{"trails phases up to 2^40", {}};
  for (uint64_t i = 0; i < count / 4; ++i) phases.arguments.push_back(Real6Valued(random, 40));
  Category huge{"huge", {}};
  for (int exponent : {64, 100, 1000, 5000, 16000, 16383}) {
    for (int i = 0; i < 20; ++i) huge.arguments.push_back(SoftExtended::FromBits(static_cast<uint16_t>(16383 + exponent), kOne | random()));
  }
  huge.arguments.push_back(SoftExtended::FromBits(0x7FFE, ~uint64_t{0}));
  huge.arguments.push_back(SoftExtended(6381956970095103.0) * SoftExtended::FromBits(16383 + 797, kOne));
  return {uniform, {"near multiples of pi/2", NearMultiplesOfHalfPi(random, count / 4)}, {"plasma arguments", PlasmaArguments()},
          phases, huge};
}

TEST(SoftSine, CorrectlyRoundedAgainstMpfr) {
  const uint64_t count = CasesPerOperation();
  for (const Category& category : Arguments(count)) {
    uint64_t mismatches = 0, libraryDifferences = 0;
    for (const SoftExtended x : category.arguments) {
      for (const SoftExtended argument : {x, -x}) {
        for (const bool cosine : {false, true}) {
          const SoftExtended soft = cosine ? Cos(argument) : Sin(argument), exact = MpfrSine(argument, cosine);
          // Every mismatch counts towards the check after the loop, but only the first five of a
          // category are described.
          if (!SameBits(soft, exact) && ++mismatches <= 5) {
            ADD_FAILURE() << category.name << ": " << (cosine ? "cos " : "sin ") << Describe(argument) << " = "
                          << Describe(exact) << ", not " << Describe(soft);
          }
#if defined(HAVE_X87_REFERENCE)
          const long double library = cosine ? std::cos(ToX87(argument)) : std::sin(ToX87(argument));
          libraryDifferences += !SameBits(FromX87(library), exact);
#endif
        }
      }
    }
    EXPECT_EQ(mismatches, 0u) << category.name;
    std::printf("%s: %zu arguments, sine and cosine of each and of its negation; glibc sinl/cosl differ in %llu\n",
                category.name, category.arguments.size(), static_cast<unsigned long long>(libraryDifferences));
  }
}

TEST(SoftSine, SpecialArguments) {
  const SoftExtended zero = 0, tiny = SoftExtended::FromBits(16383 - 40, kOne | 12345);
  EXPECT_PRED2(SameBits, Sin(zero), zero);
  EXPECT_PRED2(SameBits, Sin(-zero), -zero);
  EXPECT_PRED2(SameBits, Cos(-zero), SoftExtended(1));
  EXPECT_PRED2(SameBits, Sin(tiny), tiny);
  EXPECT_PRED2(SameBits, Sin(SoftExtended::FromBits(0, 5)), SoftExtended::FromBits(0, 5));  // a denormal
  // The argument is about 2^-40, so the cosine is about 2^-81 below 1, far less than half the
  // 2^-64 step there, and rounds to 1.
  EXPECT_PRED2(SameBits, Cos(tiny), SoftExtended(1));
  const SoftExtended infinity = SoftExtended::FromBits(0x7FFF, kOne);
  EXPECT_TRUE(IsNaN(Sin(infinity)));
  EXPECT_TRUE(IsNaN(Cos(-infinity)));
}

}  // namespace
