#include "trails/fast_path.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint64_t kIntegerBit = uint64_t{1} << 39;  // of a Real6's 40-bit significand

// A Real6 taken apart: exponent byte (bias 129, 0 for zero) and the significand with its
// integer bit.
struct Unpacked {
  int exponent;
  uint64_t significand;
  bool negative;
};

// Byte 0 is the exponent, bytes 1-5 the fraction's 39 bits and the sign, little-endian.
static_assert(sizeof(Real6) == 6 && std::is_trivially_copyable_v<Real6>);

Unpacked Unpack(const Real6& value) {
  // A 4-byte and a 2-byte load, matching the stores of Pack, so they forward without a stall.
  uint32_t low = 0;
  uint16_t high = 0;
  std::memcpy(&low, &value, 4);
  std::memcpy(&high, reinterpret_cast<const char*>(&value) + 4, 2);
  const uint64_t raw = low | uint64_t{high} << 32;
  const uint64_t fraction = raw >> 8;
  return {static_cast<int>(raw & 0xFF), (fraction & (kIntegerBit - 1)) | kIntegerBit, ((fraction >> 39) & 1) != 0};
}

Real6 Pack(int exponent, uint64_t significand, bool negative) {
  const uint64_t raw = static_cast<uint64_t>(exponent) | (significand & (kIntegerBit - 1)) << 8 |
                       uint64_t{negative} << 47;
  Real6 value;
  std::memcpy(static_cast<void*>(&value), &raw, 6);
  return value;
}

Real6 Pack(const Unpacked& value) { return Pack(value.exponent, value.significand, value.negative); }

__extension__ typedef unsigned __int128 Wide;  // GCC and Clang on 64-bit targets

int TopBit(Wide x) {
  const auto high = static_cast<uint64_t>(x >> 64);
  if (high != 0) return 127 - std::countl_zero(high);
  return 63 - std::countl_zero(static_cast<uint64_t>(x));
}

bool AmplitudesInRange(const Trails& trails) {
  return std::abs(trails.AmpX) <= kFastAmpXLimit && std::abs(trails.AmpY) <= kFastAmpYLimit;
}

}  // namespace

Real6 AddReal6(const Real6& a, const Real6& b) {
  Unpacked larger = Unpack(a), smaller = Unpack(b);
  if (smaller.exponent == 0) return larger.exponent == 0 ? Real6() : Pack(larger);
  if (larger.exponent == 0) return Pack(smaller);
  if (larger.exponent < smaller.exponent ||
      (larger.exponent == smaller.exponent && larger.significand < smaller.significand)) {
    std::swap(larger, smaller);
  }
  // Both significands on one scale, the larger's integer bit at bit 103. Bits of the smaller
  // that fall below bit 0 leave a sticky 1 there: far below where the sum is rounded.
  const int shift = larger.exponent - smaller.exponent;
  const Wide larger104 = Wide{larger.significand} << 64;
  Wide smaller104 = 1;
  if (shift < 104) {
    smaller104 = (Wide{smaller.significand} << 64) >> shift;
    if (shift > 64 && (smaller.significand & ((uint64_t{1} << (shift - 64)) - 1)) != 0) smaller104 |= 1;
  }
  const Wide sum = larger.negative == smaller.negative ? larger104 + smaller104 : larger104 - smaller104;
  if (sum == 0) return Real6();  // x + (-x) is +0

  // The extended sum: a 64-bit significand, ties to even.
  const int top = TopBit(sum);
  int exponent = larger.exponent + top - 103;
  uint64_t significand;
  if (top > 63) {
    const int dropped = top - 63;
    significand = static_cast<uint64_t>(sum >> dropped);
    const Wide rest = sum & ((Wide{1} << dropped) - 1);
    const Wide half = Wide{1} << (dropped - 1);
    if (rest > half || (rest == half && (significand & 1) != 0)) {
      if (++significand == 0) {
        significand = uint64_t{1} << 63;
        ++exponent;
      }
    }
  } else {
    significand = static_cast<uint64_t>(sum) << (63 - top);
  }

  // The Real6 store: +0 below the range, overflow above it, up when the first dropped bit is 1.
  if (exponent <= 0) return Real6();
  if (exponent > 255) throw Real6Overflow();
  uint64_t kept = significand >> 24;
  if ((significand >> 23) & 1) ++kept;
  if (kept == kIntegerBit << 1) {
    kept = kIntegerBit;
    if (++exponent > 255) throw Real6Overflow();
  }
  return Pack(exponent, kept, larger.negative);
}

double Real6ToDouble(const Real6& value) {
  const Unpacked parts = Unpack(value);
  if (parts.exponent == 0) return 0.0;
  const uint64_t bits = (uint64_t{parts.negative} << 63) | (static_cast<uint64_t>(parts.exponent - 129 + 1023) << 52) |
                        ((parts.significand & (kIntegerBit - 1)) << 13);
  return std::bit_cast<double>(bits);
}

std::optional<int16_t> RoundClearOfHalf(double value) {
  const double fromHalf = value - std::floor(value) - 0.5;  // exact for value in 0-512
  if (std::fabs(fromHalf) <= kFallbackMargin) return std::nullopt;
  return static_cast<int16_t>(std::lrint(value));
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

FastIteration::FastIteration(const Trails& trails) : amplitudesInRange_(AmplitudesInRange(trails)) {}

void FastIteration::operator()(Trails& trails, Vga& vga) {
  trails.Phase1 = AddReal6(trails.Phase1, trails.Speed1);
  trails.Phase2 = AddReal6(trails.Phase2, trails.Speed2);
  trails.Phase3 = AddReal6(trails.Phase3, trails.Speed3);
  trails.Phase4 = AddReal6(trails.Phase4, trails.Speed4);
  if (amplitudesInRange_) {
    const double column =
        trails.AmpX * std::cos(Real6ToDouble(trails.Phase3)) * std::sin(Real6ToDouble(trails.Phase1)) + 160.0;
    const double row =
        trails.AmpY * std::sin(Real6ToDouble(trails.Phase4)) * std::cos(Real6ToDouble(trails.Phase2)) + 100.0;
    const std::optional<int16_t> fastColumn = RoundClearOfHalf(column), fastRow = RoundClearOfHalf(row);
    fallbacks_ += !fastColumn.has_value() + !fastRow.has_value();
    trails.BrushX = fastColumn ? *fastColumn : BrushColumn(trails);
    trails.BrushY = fastRow ? *fastRow : BrushRow(trails);
    RaiseBrushRows(vga.FrameBuffer.data() + (trails.BrushY - 5) * 320 + (trails.BrushX - 5));
  } else {
    trails.BrushX = BrushColumn(trails);
    trails.BrushY = BrushRow(trails);
    DrawBrush(trails, vga);
  }
  if (CountAndReconfigure(trails, vga)) amplitudesInRange_ = AmplitudesInRange(trails);
}
