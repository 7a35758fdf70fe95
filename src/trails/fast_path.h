// The trails iteration at double's price with the extended path's results: exact Real6 phase
// sums on the phases held as doubles, the brush position in double with a proven fallback, and
// a SIMD brush. Why both are exact is in docs/fast-path.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "trails/four_wide.h"
#include "trails/trails.h"

// The exact value of a Real6 (40 significant bits and its exponent fit a double).
double Real6ToDouble(const Real6& value);

// a + b as the extended sum stored as Real6, for Real6 values held as the doubles they equal:
// the value of Real6(Real(a) + Real(b)) for every pair, Real6Overflow included.
double AddAsReal6(double a, double b);

// The proven bound on |double - extended| for Amp x cos x sin + centre, |Amp| <= 149.
constexpr double kProvenBound = 0x1.cp-43;  // 896 x 2^-52, about 1.99e-13, for sin and cos within 2 ulp
// The same bound for the vector sine and cosine, within kFourWideUlps.
constexpr double kFourWideProvenBound = 0x1.5p-41;  // 2688 x 2^-52, about 5.97e-13
// A double brush coordinate this close to a half-integer is recomputed in extended precision:
// the proven bound widened about 75 000 times.
constexpr double kFallbackMargin = 0x1p-26;

// The largest amplitudes for which the margin is proven and the brush's 16-byte rows stay
// inside the frame.
constexpr int16_t kFastAmpXLimit = 149;
constexpr int16_t kFastAmpYLimit = 94;

// RoundEven(value) when value is farther than kFallbackMargin from a half-integer, where the
// extended computation provably rounds the same way; nothing otherwise. value is in 0-512.
std::optional<int16_t> RoundClearOfHalf(double value);

// Raises the 11 x 11 pixels from topLeft (row stride 320) by one, up to 249, as DrawBrush does.
// Reads and writes 16 bytes a row: topLeft + 10 x 320 + 15 must lie inside the frame buffer.
void RaiseBrushRows(uint8_t* topLeft);

// How FastIteration takes its sines and cosines: one at a time, or four iterations' at once.
enum class SineWidth { One, Four };

// Four where this build has the vector routine and the processor AVX2 and FMA; One elsewhere.
SineWidth WidestSines();

// The trails iteration in double, the same results as TrailsIteration to the byte.
// It keeps the phases as doubles: trails' Real6 phases are stored only where the extended path
// reads them, and by StorePhases.
class FastIteration {
 public:
  // Takes the phases, speeds and amplitudes from trails. With SineWidth::Four (only where
  // WidestSines() gives it) the next four iterations' phases and coordinates are computed together
  // and drawn one per call; a reconfiguration drops the rest.
  explicit FastIteration(const Trails& trails, SineWidth width = WidestSines());

  void operator()(Trails& trails, Vga& vga);

  // Stores the phases into trails' Real6 fields, which operator() leaves behind.
  void StorePhases(Trails& trails) const;

  // Brush coordinates that were recomputed in extended precision so far.
  uint64_t Fallbacks() const { return fallbacks_; }

 private:
  // Takes the speeds and amplitudes and checks them, as after every reconfiguration.
  void Configure(const Trails& trails);
  // Computes the next four iterations' phases and coordinates; false, leaving them to the
  // iteration by iteration path, where a phase sum could overflow within the four.
  bool FillBatch();

  std::array<double, 4> phases_{};  // Phase1-Phase4, each the exact value of its Real6
  std::array<double, 4> speeds_{};  // Speed1-Speed4, likewise
  // Amplitudes within the fast limits; otherwise the iteration's brush is the extended one.
  bool amplitudesInRange_ = false;
  int16_t ampX_ = 0, ampY_ = 0;
  bool fourWide_ = false;
  FourIterations batch_{};
  size_t nextInBatch_ = 4;  // the batch's lane for the next call; 4 when none is left
  uint64_t fallbacks_ = 0;
};
