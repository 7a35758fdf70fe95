#include "trails/fast_path.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The bits of a double: the sign, the exponent's place and bias, the significand's width.
constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr int kExponentPlace = 52, kDoubleBias = 1023;
constexpr int kSignificandBits = std::numeric_limits<double>::digits;
// The low significand bits a Real6 does not keep, and the first of them.
constexpr int kDropped = kSignificandBits - Real6::kSignificantBits;
constexpr uint64_t kDroppedBits = (uint64_t{1} << kDropped) - 1;
constexpr uint64_t kFirstDroppedBit = uint64_t{1} << (kDropped - 1);
// The magnitudes, as bits, whose Real6 rounding stays inside the range: from the smallest
// exponent's 2^-128 to below the largest's 2^126, where a carry would overflow.
constexpr uint64_t kLowestBits = uint64_t{kDoubleBias + 1 - Real6::kExponentBias} << kExponentPlace;
constexpr uint64_t kBeyondBits = uint64_t{kDoubleBias + 255 - Real6::kExponentBias} << kExponentPlace;

bool AmplitudesInRange(const Trails& trails) {
  return std::abs(trails.AmpX) <= kFastAmpXLimit && std::abs(trails.AmpY) <= kFastAmpYLimit;
}

// Four sums of a phase below this and a speed below the next stay below 2^125, short of an
// overflow, so that four iterations can be computed ahead.
constexpr double kBatchPhaseLimit = 0x1p124, kBatchSpeedLimit = 0x1p121;

}  // namespace

double Real6ToDouble(const Real6& value) {
  if (value.Exponent() == 0) return 0.0;
  const uint64_t exponent = uint64_t{value.Exponent()} - Real6::kExponentBias + kDoubleBias;
  return std::bit_cast<double>((value.Negative() ? kSignBit : 0) | exponent << kExponentPlace |
                               value.Fraction() << kDropped);
}

double AddAsReal6(double a, double b) {
  const double sum = a + b;  // the exact sum rounded to 53 bits, ties to even
  const uint64_t bits = std::bit_cast<uint64_t>(sum);
  // Dropped bits of exactly one half leave the rounding to what the double sum lost; zero and
  // sums near the ends of the range are the reference's.
  if ((bits & kDroppedBits) == kFirstDroppedBit || (bits & ~kSignBit) - kLowestBits >= kBeyondBits - kLowestBits) {
    return Real6ToDouble(Real6(static_cast<Real>(a) + static_cast<Real>(b)));
  }
  // Up in magnitude when the first dropped bit is 1; a carry runs on into the exponent.
  return std::bit_cast<double>(RoundForReal6(bits, kDropped));
}

std::optional<int16_t> RoundClearOfHalf(double value) {
  // value + 2^52 keeps no fraction: rounded to even, as lrint in the default rounding mode.
  const double rounded = (value + 0x1p52) - 0x1p52;
  // Exact for value in 0-512 (Sterbenz); a half away from the nearest integer is on the half.
  if (std::fabs(value - rounded) >= 0.5 - kFallbackMargin) return std::nullopt;
  return static_cast<int16_t>(rounded);
}

void RaiseBrushRows(uint8_t* topLeft) {
#if defined(__SSE2__)
  // Lanes 0-10 are the brush; lanes 11-15 are written back as they were.
  const __m128i brush = _mm_setr_epi8(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0);
  const __m128i belowCeiling = _mm_set1_epi8(static_cast<char>(kBrushCeiling - 1));
  for (int dy = 0; dy <= 10; ++dy) {
    auto* row = reinterpret_cast<__m128i*>(topLeft + dy * 320);
    const __m128i pixels = _mm_loadu_si128(row);
    const __m128i raisable = _mm_cmpeq_epi8(_mm_min_epu8(pixels, belowCeiling), pixels);  // pixel < 249
    _mm_storeu_si128(row, _mm_add_epi8(pixels, _mm_and_si128(raisable, brush)));
  }
#else
  for (int dy = 0; dy <= 10; ++dy) {
    uint8_t* row = topLeft + dy * 320;
    for (int dx = 0; dx <= 10; ++dx) row[dx] = static_cast<uint8_t>(row[dx] + (row[dx] < kBrushCeiling));
  }
#endif
}

SineWidth WidestSines() {
#if defined(TRAILS_FOUR_WIDE)
  // The vector routines' AVX2 versions, whose error was measured, need FMA as well.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return SineWidth::Four;
#endif
  return SineWidth::One;
}

FastIteration::FastIteration(const Trails& trails, SineWidth width)
    : phases_{Real6ToDouble(trails.Phase1), Real6ToDouble(trails.Phase2), Real6ToDouble(trails.Phase3),
              Real6ToDouble(trails.Phase4)} {
#if defined(TRAILS_FOUR_WIDE)
  fourWide_ = width == SineWidth::Four;
#else
  (void)width;
#endif
  Configure(trails);
}

void FastIteration::Configure(const Trails& trails) {
  speeds_ = {Real6ToDouble(trails.Speed1), Real6ToDouble(trails.Speed2), Real6ToDouble(trails.Speed3),
             Real6ToDouble(trails.Speed4)};
  amplitudesInRange_ = AmplitudesInRange(trails);
  ampX_ = trails.AmpX;
  ampY_ = trails.AmpY;
  nextInBatch_ = std::size(batch_.columns);
}

bool FastIteration::FillBatch() {
#if defined(TRAILS_FOUR_WIDE)
  for (size_t i = 0; i < phases_.size(); ++i) {
    if (!(std::fabs(phases_[i]) < kBatchPhaseLimit && std::fabs(speeds_[i]) < kBatchSpeedLimit)) return false;
  }
  static constexpr Real6Sums kSums{kDroppedBits, kFirstDroppedBit, kLowestBits, kBeyondBits, &AddAsReal6};
  FillFourWide(phases_.data(), speeds_.data(), ampX_, ampY_, kFallbackMargin, kSums, batch_);
  nextInBatch_ = 0;
  return true;
#else
  return false;
#endif
}

void FastIteration::StorePhases(Trails& trails) const {
  // Exact: each double holds a Real6 value.
  trails.Phase1 = static_cast<Real>(phases_[0]);
  trails.Phase2 = static_cast<Real>(phases_[1]);
  trails.Phase3 = static_cast<Real>(phases_[2]);
  trails.Phase4 = static_cast<Real>(phases_[3]);
}

void FastIteration::operator()(Trails& trails, Vga& vga) {
  std::optional<int16_t> fastColumn, fastRow;
  if (fourWide_ && amplitudesInRange_ && (nextInBatch_ < std::size(batch_.columns) || FillBatch())) {
    const size_t lane = nextInBatch_++;
    for (size_t i = 0; i < phases_.size(); ++i) phases_[i] = batch_.phases[lane][i];
    if (!(batch_.nearHalf >> lane & 1)) fastColumn = static_cast<int16_t>(batch_.columns[lane]);
    if (!(batch_.nearHalf >> lane & 0x10)) fastRow = static_cast<int16_t>(batch_.rows[lane]);
  } else {
    // In order, as the reference adds them: an overflow stops at the same phase.
    for (size_t i = 0; i < phases_.size(); ++i) phases_[i] = AddAsReal6(phases_[i], speeds_[i]);
    if (amplitudesInRange_) {
      fastColumn = RoundClearOfHalf(ampX_ * DoubleCos(phases_[2]) * DoubleSin(phases_[0]) + 160.0);
      fastRow = RoundClearOfHalf(ampY_ * DoubleSin(phases_[3]) * DoubleCos(phases_[1]) + 100.0);
    }
  }
  if (amplitudesInRange_) {
    if (!fastColumn || !fastRow) {
      fallbacks_ += !fastColumn.has_value() + !fastRow.has_value();
      StorePhases(trails);  // the extended path reads them
    }
    trails.BrushX = fastColumn ? *fastColumn : BrushColumn(trails);
    trails.BrushY = fastRow ? *fastRow : BrushRow(trails);
    RaiseBrushRows(vga.FrameBuffer.data() + (trails.BrushY - 5) * 320 + (trails.BrushX - 5));
  } else {
    StorePhases(trails);
    trails.BrushX = BrushColumn(trails);
    trails.BrushY = BrushRow(trails);
    DrawBrush(trails, vga);
  }
  if (CountAndReconfigure(trails, vga)) Configure(trails);
}
