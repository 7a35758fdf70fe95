// Four trails iterations' phases and brush coordinates at once, with a vector sine and cosine.
// Only for x86-64 processors with AVX2 and FMA (WidestSines in fast_path.h checks).
#pragma once

#include <cstdint>

// Largest error of the vector sine and cosine in ulps that the proof in docs/fast-path.md takes.
constexpr double kFourWideUlps = 8;

// Phases of four consecutive iterations and their brush coordinates, lane k for iteration k.
struct alignas(32) FourIterations {
  double phases[4][4];         // after iteration k: Phase1-Phase4
  int32_t columns[4];  // AmpX x cos(Phase3) x sin(Phase1) + 160 in double, rounded to even
  int32_t rows[4];     // AmpY x sin(Phase4) x cos(Phase2) + 100, likewise
  // Bit k where lane k's unrounded column lay within the margin of a half-integer, bit 4 + k
  // where its row did.
  uint32_t nearHalf;
};

// How AddAsReal6 rounds a double sum's bits, and the sum it falls back to.
struct Real6Sums {
  uint64_t droppedBits;      // the low significand bits a Real6 does not keep
  uint64_t firstDroppedBit;  // the first of them: added to round up, or alone a case for exactSum
  uint64_t lowestBits;       // magnitudes, as bits, from here up to below beyondBits round in range
  uint64_t beyondBits;
  double (*exactSum)(double, double);  // AddAsReal6 itself, for the other sums
};

// From phases and speeds (Phase1-Phase4, Speed1-Speed4, each below 2^124 in magnitude) the next
// four iterations: their phase sums as AddAsReal6 gives them, the sines and cosines with the
// vector routines, the products and sums in the coordinates' order, each rounded, and which
// coordinates lie within margin of a half-integer. Needs AVX2 and FMA.
void FillFourWide(const double phases[4], const double speeds[4], int16_t ampX, int16_t ampY, double margin,
                  const Real6Sums& sums, FourIterations& batch);

// sin and cos of four doubles with the vector routines, for measuring them. Needs AVX2 and FMA.
void SinCosFourWide(const double in[4], double sines[4], double cosines[4]);
