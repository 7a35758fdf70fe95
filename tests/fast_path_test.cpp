#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "support/adapter.h"
#include "trails/fast_path.h"

namespace {

// A Real6 from its fields: exponent byte, the 39 fraction bits, sign.
Real6 Make(uint8_t exponent, uint64_t fraction, bool negative = false) {
  Real6::Bytes bytes{exponent};
  for (int i = 0; i < 5; ++i) bytes[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
  bytes[5] = static_cast<uint8_t>((bytes[5] & 0x7F) | (negative ? 0x80 : 0));
  return Real6::FromBytes(bytes);
}

constexpr uint64_t kAllOnes = (uint64_t{1} << 39) - 1;

// The sine widths this build and processor can run.
std::vector<SineWidth> Widths() {
  if (WidestSines() == SineWidth::Four) return {SineWidth::One, SineWidth::Four};
  return {SineWidth::One};
}

const char* Name(SineWidth width) { return width == SineWidth::Four ? "four at once" : "one at a time"; }

// The extended sum stored as Real6, or nothing when the store overflows.
std::optional<Real6::Bytes> ExtendedSum(const Real6& a, const Real6& b) {
  try {
    return Real6(a.Load() + b.Load()).bytes();
  } catch (const Real6Overflow&) {
    return std::nullopt;
  }
}

// The fast sum, on the doubles of a and b, stored back exactly.
std::optional<Real6::Bytes> FastSum(const Real6& a, const Real6& b) {
  try {
    return Real6(static_cast<Real>(AddAsReal6(Real6ToDouble(a), Real6ToDouble(b)))).bytes();
  } catch (const Real6Overflow&) {
    return std::nullopt;
  }
}

TEST(AddAsReal6, TellingPairsMatchTheExtendedSum) {
  struct Case {
    const char* name;
    Real6 a, b;
  };
  const Real6 one = Make(129, 0);
  const Case cases[] = {
      {"zero plus zero", Real6(), Real6()},
      {"zero speed", Make(140, 12345), Real6()},
      {"zero phase", Real6(), Make(123, 777)},
      {"a zero exponent ignores the other bytes", Make(0, 0x7FFFFFFF, true), Make(130, 5)},
      {"x + -x is +0", Make(133, 999), Make(133, 999, true)},
      {"first dropped bit set, rest clear: up", one, Make(129 - 40, 0)},
      {"negative tie goes away from zero", Make(129, 0, true), Make(129 - 40, 0, true)},
      {"just below the Real6 tie: down", one, Make(129 - 40, kAllOnes >> 1)},
      {"extended rounding carries into the first dropped bit", one, Make(129 - 41, kAllOnes)},
      {"extended tie to even, then the Real6 store", one, Make(129 - 64, 0)},
      {"extended tie to even with an odd significand", Make(129, 1), Make(129 - 64, 0)},
      {"extended tie with a set first dropped bit", Make(129, 0), Make(129 - 40, uint64_t{1} << 15)},
      {"carry out of the 40 bits", Make(129, kAllOnes), Make(129 - 40, 0)},
      {"carry of the sum itself", Make(129, kAllOnes), Make(129, kAllOnes)},
      {"large phase, small speed", Real6(Real(9876543.21)), Real6(Real(1) / Real(1500))},
      {"large phase, smallest speed step", Real6(Real(10000000)), Real6(Real(99) / Real(1500))},
      {"exponents 64 apart", one, Make(129 - 64, 12345)},
      {"exponents 65 apart, sticky", one, Make(129 - 65, 12345)},
      {"exponents 103 apart", one, Make(129 - 103, 1)},
      {"exponents 104 apart", Make(200, 0), Make(96, 1)},
      {"exponents 254 apart", Make(255, 0), Make(1, 0)},
      {"difference with a sticky borrow", Make(129, 0), Make(129 - 70, 3, true)},
      {"difference crossing a power of two", Make(130, 0), Make(129 - 40, 0, true)},
      {"cancellation to a few bits", Make(129, 5), Make(129, 4, true)},
      {"difference below the range becomes +0", Make(1, 1), Make(1, 0, true)},
      {"smallest plus smallest", Make(1, 0), Make(1, 0)},
      {"overflow", Make(255, kAllOnes), Make(255, kAllOnes)},
      {"overflow by the rounding carry", Make(255, kAllOnes), Make(255 - 40, 0)},
      {"largest, no carry", Make(255, kAllOnes - 1), Make(255 - 41, 0)},
      // 1 + 2^-40 (1 + f / 2^39): the double sum keeps 13 bits below the Real6's 40 and loses f's
      // lowest 27; 2^26 in those is half a double ulp.
      {"double sum rounded up to just above the half", one, Make(129 - 40, (uint64_t{1} << 27) - 1)},
      {"double sum just above the half, exact", one, Make(129 - 40, uint64_t{1} << 27)},
      {"double sum rounded down to just above the half", one, Make(129 - 40, (uint64_t{3} << 26) - 1)},
      {"double sum on the half, a little lost", one, Make(129 - 40, 1)},
      {"double sum tied to even onto the half", one, Make(129 - 40, uint64_t{1} << 26)},
      {"double sum tied to even above the half", one, Make(129 - 40, uint64_t{3} << 26)},
      {"double sum just below the half, a little lost", Make(129, 2), Make(129 - 40, 1, true)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FastSum(c.a, c.b), ExtendedSum(c.a, c.b)) << c.name;
    EXPECT_EQ(FastSum(c.b, c.a), ExtendedSum(c.b, c.a)) << c.name << ", swapped";
  }
}

TEST(AddAsReal6, RandomPairsMatchTheExtendedSum) {
  std::mt19937_64 random(2026);
  const auto fraction = [&] {
    // Runs of ones and zeros at the low end make roundings and carries likely.
    const uint64_t bits = random() & kAllOnes;
    switch (random() % 4) {
      case 0: return bits | ((uint64_t{1} << (random() % 40)) - 1);
      case 1: return bits & ~((uint64_t{1} << (random() % 40)) - 1);
      default: return bits;
    }
  };
  int mismatches = 0;
  for (int i = 0; i < 3'000'000 && mismatches < 10; ++i) {
    const auto exponentA = static_cast<uint8_t>(random() % 256);
    // Mostly near exponents, where the sums keep bits of both; sometimes anywhere.
    const int near = static_cast<int>(exponentA) + static_cast<int>(random() % 141) - 70;
    const auto exponentB = static_cast<uint8_t>(random() % 8 == 0 ? random() % 256 : std::clamp(near, 0, 255));
    const Real6 a = Make(exponentA, fraction(), random() & 1), b = Make(exponentB, fraction(), random() & 1);
    if (FastSum(a, b) != ExtendedSum(a, b)) {
      ++mismatches;
      ADD_FAILURE() << "pair " << i << ": " << static_cast<double>(a.Load()) << " + " << static_cast<double>(b.Load());
    }
  }
}

TEST(Real6ToDouble, IsExact) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 100'000; ++i) {
    const Real6 value = Make(static_cast<uint8_t>(random() % 256), random() & kAllOnes, random() & 1);
    ASSERT_EQ(static_cast<Real>(Real6ToDouble(value)), value.Load()) << i;
  }
}

TEST(RoundClearOfHalf, FallsBackWithinTheMarginOnly) {
  struct Case {
    double value;
    std::optional<int16_t> expected;
  };
  // One part in 4096 of the margin is still many ulps of a coordinate up to 512.
  const double inside = kFallbackMargin * (1 - 0x1p-12), outside = kFallbackMargin * (1 + 0x1p-12);
  const Case cases[] = {
      {160.5, std::nullopt},
      {160.5 + inside, std::nullopt},
      {160.5 - inside, std::nullopt},
      {160.5 + kFallbackMargin, std::nullopt},
      {160.5 + outside, 161},
      {160.5 - outside, 160},
      {161.5 - outside, 161},
      {161.5 + outside, 162},
      {11.5 + inside, std::nullopt},
      {308.5 - outside, 308},
      {160.0, 160},
      {160.25, 160},
      {100.75, 101},
      {0.5 + outside, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundClearOfHalf(c.value), c.expected) << std::hexfloat << c.value;
}

// The double and extended values of the brush column differ by less than the proven bound.
TEST(FastIteration, DoubleStaysWithinTheProvenBound) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> phase(0, 2e7);
  double largest = 0;
  for (int i = 0; i < 100'000; ++i) {
    const Real6 phase1 = Real6(Real(phase(random))), phase3 = Real6(Real(phase(random)));
    const double inDouble = 149 * DoubleCos(Real6ToDouble(phase3)) * DoubleSin(Real6ToDouble(phase1)) + 160.0;
    const Real inExtended = 149 * Cos(phase3.Load()) * Sin(phase1.Load()) + 160.0f;
    largest = std::max(largest, std::fabs(static_cast<double>(Real(inDouble) - inExtended)));
  }
  EXPECT_LT(largest, kProvenBound);
}

// Trails on an adapter in graphics mode.
struct Fixture : TestAdapter {
  Trails trails;
  Fixture() { vga.SetVideoMode(kGraphicsMode); }
};

// Trails whose next brush column is 160 + sin(phase1): Phase3 and all speeds 0, AmpX 1.
Trails ColumnFromSine(double phase1) {
  Trails trails;
  trails.AmpX = 1;
  trails.AmpY = 89;
  trails.Phase1 = Real(phase1);
  trails.Phase2 = Real(0.3);
  trails.Phase4 = Real(1.1);
  return trails;
}

// Trails whose next brush row is 100 + sin(phase4): Phase2 and all speeds 0, AmpY 1; the
// column, about 180, is far from a half.
Trails RowFromSine(double phase4) {
  Trails trails;
  trails.AmpX = 149;
  trails.AmpY = 1;
  trails.Phase1 = Real(0.3);
  trails.Phase3 = Real(1.1);
  trails.Phase4 = Real(phase4);
  return trails;
}

TEST(FastIteration, NearAHalfTheExtendedPathDecides) {
  struct Case {
    const char* name;
    double sine;  // the column is about 160 + sine, or the row 100 + sine
    uint64_t fallbacks;
  };
  const Case cases[] = {
      {"on the half", 0.5, 1},
      {"just inside the margin above", 0.5 + kFallbackMargin * 0.9, 1},
      {"just inside the margin below", 0.5 - kFallbackMargin * 0.9, 1},
      {"just outside the margin above", 0.5 + kFallbackMargin * 1.1, 0},
      {"just outside the margin below", 0.5 - kFallbackMargin * 1.1, 0},
      {"far from a half", 0.2, 0},
  };
  const std::pair<const char*, Trails (*)(double)> coordinates[] = {
      {"column", [](double phase) { return ColumnFromSine(phase); }}, {"row", &RowFromSine}};
  for (const SineWidth width : Widths()) {
    for (const auto& [coordinate, make] : coordinates) {
      for (const Case& c : cases) {
        Fixture fast, extended;
        fast.trails = extended.trails = make(std::asin(c.sine));
        FastIteration iteration(fast.trails, width);
        iteration(fast.trails, fast.vga);
        TrailsIteration(extended.trails, extended.vga);
        const auto where = [&] { return std::string(coordinate) + ", " + c.name + ", " + Name(width); };
        EXPECT_EQ(iteration.Fallbacks(), c.fallbacks) << where();
        EXPECT_EQ(fast.trails.BrushX, extended.trails.BrushX) << where();
        EXPECT_EQ(fast.trails.BrushY, extended.trails.BrushY) << where();
      }
    }
  }
}

// A half-integer reached at the k-th of four iterations: that iteration falls back, whichever
// lane of the batch it takes, and the others do not.
TEST(FastIteration, EachIterationFallsBackOnItsOwnPhases) {
  const Real6 speed = Real(7) / Real(1500);
  const double step = Real6ToDouble(speed);
  for (const SineWidth width : Widths()) {
    for (const bool row : {false, true}) {
      for (int k = 1; k <= 4; ++k) {
        const double start = std::asin(0.5) - k * step;
        Fixture fast, extended;
        fast.trails = row ? RowFromSine(start) : ColumnFromSine(start);
        (row ? fast.trails.Speed4 : fast.trails.Speed1) = speed;
        extended.trails = fast.trails;
        FastIteration iteration(fast.trails, width);
        for (int i = 1; i <= 4; ++i) {
          iteration(fast.trails, fast.vga);
          TrailsIteration(extended.trails, extended.vga);
          const auto where = [&] {
            return std::string(row ? "row" : "column") + ", half at " + std::to_string(k) + ", iteration " +
                   std::to_string(i) + ", " + Name(width);
          };
          EXPECT_EQ(iteration.Fallbacks(), i >= k ? 1u : 0u) << where();
          EXPECT_EQ(fast.trails.BrushX, extended.trails.BrushX) << where();
          EXPECT_EQ(fast.trails.BrushY, extended.trails.BrushY) << where();
        }
      }
    }
  }
}

// Trails whose next brush column is 160 + amp x sin(phase1): Phase3 and all speeds 0.
Trails ColumnFromSine(int16_t amp, const Real6& phase1) {
  Trails trails = ColumnFromSine(0.0);
  trails.AmpX = amp;
  trails.Phase1 = phase1;
  return trails;
}

// Phases where plain double rounding gives another column than extended precision: the fast
// path must fall back there and agree with the extended one.
TEST(FastIteration, ColumnsWherePlainDoubleWouldBeWrong) {
  int found = 0;
  for (int16_t amp = 1; amp <= kFastAmpXLimit && found < 5; ++amp) {
    for (int half = 0; half < amp && found < 5; ++half) {
      const double nearest = std::asin((half + 0.5) / amp);
      const double ulp = std::ldexp(1.0, std::ilogb(nearest) - 39);
      for (int step = -2; step <= 2; ++step) {
        const Real6 phase = Real(nearest + step * ulp);
        const double inDouble = amp * std::cos(0.0) * std::sin(Real6ToDouble(phase)) + 160.0;
        const Real inExtended = amp * Cos(Real(0)) * Sin(phase.Load()) + 160.0f;
        if (std::lrint(inDouble) == RoundEven(inExtended)) continue;
        ++found;
        for (const SineWidth width : Widths()) {
          Fixture fast, extended;
          fast.trails = extended.trails = ColumnFromSine(amp, phase);
          FastIteration iteration(fast.trails, width);
          iteration(fast.trails, fast.vga);
          TrailsIteration(extended.trails, extended.vga);
          EXPECT_EQ(iteration.Fallbacks(), 1u) << amp << " " << half << " " << step << ", " << Name(width);
          EXPECT_EQ(fast.trails.BrushX, extended.trails.BrushX) << amp << " " << half << " " << step << ", " << Name(width);
        }
      }
    }
  }
  EXPECT_EQ(found, 5);
}

TEST(FastIteration, AmplitudesBeyondTheLimitsUseTheExtendedPath) {
  Fixture fast, extended;
  fast.trails.AmpX = extended.trails.AmpX = 150;
  fast.trails.Phase1 = extended.trails.Phase1 = Real(std::asin(0.5));  // column near 160 + 75, no fallback
  fast.trails.Phase3 = extended.trails.Phase3 = Real(0);
  FastIteration iteration(fast.trails);
  iteration(fast.trails, fast.vga);
  TrailsIteration(extended.trails, extended.vga);
  EXPECT_EQ(fast.trails.BrushX, extended.trails.BrushX);
  EXPECT_EQ(std::memcmp(fast.vga.FrameBuffer.data(), extended.vga.FrameBuffer.data(), 65536), 0);
}

// Both widths against the extended path, iteration by iteration, across reconfigurations: these
// cut the four-iteration batches at every lane, since 10 001 is 1 modulo 4.
TEST(FastIteration, EveryWidthFollowsTheExtendedPathAcrossReconfigurations) {
  for (const SineWidth width : Widths()) {
    for (const uint32_t seed : {1u, 2026u}) {
      Fixture fast, extended;
      StartTrails(fast.trails, fast.vga, seed);
      StartTrails(extended.trails, extended.vga, seed);
      FastIteration iteration(fast.trails, width);
      int differences = 0;
      for (int i = 0; i < 40'010 && differences < 5; ++i) {
        iteration(fast.trails, fast.vga);
        iteration.StorePhases(fast.trails);
        TrailsIteration(extended.trails, extended.vga);
        const bool same = fast.trails.BrushX == extended.trails.BrushX && fast.trails.BrushY == extended.trails.BrushY &&
                          fast.trails.Phase1.bytes() == extended.trails.Phase1.bytes() &&
                          fast.trails.Phase4.bytes() == extended.trails.Phase4.bytes() &&
                          fast.trails.FrameCount == extended.trails.FrameCount;
        if (!same) ++differences;
        EXPECT_TRUE(same) << "seed " << seed << ", iteration " << i << ", " << Name(width);
      }
      EXPECT_EQ(std::memcmp(fast.vga.FrameBuffer.data(), extended.vga.FrameBuffer.data(), 65536), 0)
          << "seed " << seed << ", " << Name(width);
    }
  }
}

// Phases near the top of the range: the batch is not computed ahead, and an overflowing sum
// stops the run at the same iteration as on the extended path.
TEST(FastIteration, AnOverflowStopsAtTheExtendedPathsIteration) {
  struct Case {
    const char* name;
    Real6 phase, speed;
    int overflowsAt;  // the iteration whose sum overflows, from 1; 0 for none of the first eight
  };
  const Case cases[] = {
      {"2^126 + 2^125 twice", Make(255, 0), Make(254, 0), 2},
      {"2^126 + 2^124 four times", Make(255, 0), Make(253, 0), 4},
      {"2^126 - 2^86 + 2^124 four times", Make(254, kAllOnes), Make(253, 0), 4},
      {"just below the limits for computing ahead", Make(252, kAllOnes), Make(249, kAllOnes), 0},
  };
  // The iteration that throws, from 1; 0 when none of the first eight does.
  const auto overflowingIteration = [](const auto& iterate) {
    for (int i = 1; i <= 8; ++i) {
      try {
        iterate();
      } catch (const Real6Overflow&) {
        return i;
      }
    }
    return 0;
  };
  for (const Case& c : cases) {
    Fixture reference;
    reference.trails.AmpX = 100;
    reference.trails.AmpY = 50;
    reference.trails.Phase1 = c.phase;
    reference.trails.Speed1 = c.speed;
    const Trails start = reference.trails;
    const int expected = overflowingIteration([&] { TrailsIteration(reference.trails, reference.vga); });
    ASSERT_EQ(expected, c.overflowsAt) << c.name;
    for (const SineWidth width : Widths()) {
      Fixture fast;
      fast.trails = start;
      FastIteration iteration(fast.trails, width);
      EXPECT_EQ(overflowingIteration([&] { iteration(fast.trails, fast.vga); }), expected) << c.name << ", " << Name(width);
      EXPECT_EQ(fast.trails.BrushX, reference.trails.BrushX) << c.name << ", " << Name(width);
      EXPECT_EQ(std::memcmp(fast.vga.FrameBuffer.data(), reference.vga.FrameBuffer.data(), 65536), 0)
          << c.name << ", " << Name(width);
    }
  }
}

#if defined(TRAILS_FOUR_WIDE)
// The vector sine and cosine stay within the error the proof takes for them, and the brush
// column computed with them within its bound, on trails phases up to 2^40.
TEST(FourWide, StaysWithinItsUlpsAndTheProvenBound) {
  if (WidestSines() != SineWidth::Four) GTEST_SKIP() << "no AVX2 and FMA here";
  std::mt19937_64 random(13);
  std::uniform_real_distribution<double> uniform(0, 2e7), unit(0.5, 1);
  const auto ulps = [](double value, Real reference) {
    const double ulp = std::ldexp(1.0, std::ilogb(static_cast<double>(reference)) - 52);
    return std::fabs(static_cast<double>((Real(value) - reference) / Real(ulp)));
  };
  double largestUlps = 0, largestDistance = 0;
  for (int i = 0; i < 50'000; ++i) {
    double phases[4], sines[4], cosines[4];
    for (double& phase : phases) {
      const double value = i % 2 ? uniform(random) : std::ldexp(unit(random), static_cast<int>(random() % 41));
      phase = Real6ToDouble(Real6(Real(value)));
    }
    SinCosFourWide(phases, sines, cosines);
    for (int k = 0; k < 4; ++k) {
      largestUlps = std::max({largestUlps, ulps(sines[k], Sin(Real(phases[k]))), ulps(cosines[k], Cos(Real(phases[k])))});
    }
    for (int k = 0; k < 4; k += 2) {
      const double inDouble = 149 * cosines[k + 1] * sines[k] + 160.0;
      const Real inExtended = 149 * Cos(Real(phases[k + 1])) * Sin(Real(phases[k])) + 160.0f;
      largestDistance = std::max(largestDistance, std::fabs(static_cast<double>(Real(inDouble) - inExtended)));
    }
  }
  EXPECT_LT(largestUlps, kFourWideUlps);
  EXPECT_LT(largestDistance, kFourWideProvenBound);
}
#endif

TEST(RaiseBrushRows, MatchesDrawBrushAtTheEdgesOfItsRange) {
  std::mt19937 random(5);
  for (const auto& [x, y] : {std::pair{11, 6}, std::pair{309, 194}, std::pair{11, 194}, std::pair{309, 6},
                            std::pair{160, 100}}) {
    Fixture plain, fast;
    for (int i = 0; i < 64000; ++i) {
      // Values around the ceiling and above it, which must be left alone.
      plain.vga.FrameBuffer[static_cast<uint16_t>(i)] = static_cast<uint8_t>(random() % 2 ? 240 + random() % 16 : random());
    }
    fast.vga.FrameBuffer = plain.vga.FrameBuffer;
    plain.trails.BrushX = static_cast<int16_t>(x);
    plain.trails.BrushY = static_cast<int16_t>(y);
    for (int pass = 0; pass < 12; ++pass) {
      DrawBrush(plain.trails, plain.vga);
      RaiseBrushRows(fast.vga.FrameBuffer.data() + (y - 5) * 320 + (x - 5));
    }
    EXPECT_EQ(std::memcmp(plain.vga.FrameBuffer.data(), fast.vga.FrameBuffer.data(), 65536), 0) << x << "," << y;
  }
}

}  // namespace
