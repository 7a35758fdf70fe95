// The brush coordinates of four trails iterations at once, with a vector sine and cosine.
// Only for x86-64 processors with AVX2 and FMA (FourWideAvailable in fast_path.h checks).
#pragma once

#include <cstdint>

// Largest error of the vector sine and cosine in ulps that the proof in docs/fast-path.md takes.
constexpr double kFourWideUlps = 8;

// Phases of four consecutive iterations, lane k for iteration k, and their brush coordinates.
struct alignas(32) FourIterations {
  double phases[4][4];  // Phase1-Phase4, four lanes each
  double columns[4];    // AmpX x cos(Phase3) x sin(Phase1) + 160, in that order, in double
  double rows[4];       // AmpY x sin(Phase4) x cos(Phase2) + 100
};

// Fills columns and rows from phases with the vector sine and cosine. Needs AVX2 and FMA.
void BrushCoordinatesFourWide(FourIterations& batch, int16_t ampX, int16_t ampY);

// sin and cos of four doubles with the vector routines, for measuring them. Needs AVX2 and FMA.
void SinCosFourWide(const double in[4], double sines[4], double cosines[4]);
