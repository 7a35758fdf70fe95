// Built with -mavx2 alone: nothing here runs before the processor check, and nothing may fuse
// the products and sums (the build's -ffp-contract=off, and no -mfma). It includes no header
// with inline functions, whose AVX2 copies the linker could pick for code that runs unchecked.
#include "trails/four_wide.h"

#include <immintrin.h>

// glibc's 4-wide AVX2 sine and cosine (libmvec), the vector ABI's names.
extern "C" __m256d _ZGVdN4v_sin(__m256d);
extern "C" __m256d _ZGVdN4v_cos(__m256d);

namespace {

// a + b in each lane as AddAsReal6: the double sum, its first dropped bit added and the dropped
// bits cleared; where one lane has only that bit or lies outside the range, every lane is exactSum's.
[[gnu::always_inline]] inline __m256d AddFourAsReal6(__m256d a, __m256d b, const Real6Sums& sums) {
  const __m256i bits = _mm256_castpd_si256(_mm256_add_pd(a, b));
  const __m256i magnitude = _mm256_andnot_si256(_mm256_set1_epi64x(INT64_MIN), bits);
  const __m256i dropped = _mm256_and_si256(bits, _mm256_set1_epi64x(static_cast<int64_t>(sums.droppedBits)));
  const __m256i firstOnly = _mm256_cmpeq_epi64(dropped, _mm256_set1_epi64x(static_cast<int64_t>(sums.firstDroppedBit)));
  // Magnitudes are below 2^63, so signed comparisons order them.
  const __m256i below = _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<int64_t>(sums.lowestBits)), magnitude);
  const __m256i beyond = _mm256_cmpgt_epi64(magnitude, _mm256_set1_epi64x(static_cast<int64_t>(sums.beyondBits - 1)));
  if (!_mm256_testz_si256(_mm256_or_si256(firstOnly, _mm256_or_si256(below, beyond)), _mm256_set1_epi64x(-1))) {
    alignas(32) double left[4], right[4];
    _mm256_store_pd(left, a);
    _mm256_store_pd(right, b);
    for (int i = 0; i < 4; ++i) left[i] = sums.exactSum(left[i], right[i]);
    return _mm256_load_pd(left);
  }
  const __m256i up = _mm256_add_epi64(bits, _mm256_set1_epi64x(static_cast<int64_t>(sums.firstDroppedBit)));
  return _mm256_castsi256_pd(_mm256_andnot_si256(_mm256_set1_epi64x(static_cast<int64_t>(sums.droppedBits)), up));
}

// values in 0-512 rounded to even, and in nearHalf bit k where lane k lies within margin of a
// half-integer; the same as RoundClearOfHalf.
__m128i RoundFourClearOfHalf(__m256d values, double margin, uint32_t& nearHalf) {
  const __m256d shift = _mm256_set1_pd(0x1p52);  // values + 2^52 keep no fraction
  const __m256d rounded = _mm256_sub_pd(_mm256_add_pd(values, shift), shift);
  const __m256d fromNearest = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(values, rounded));
  nearHalf = static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(fromNearest, _mm256_set1_pd(0.5 - margin), _CMP_GE_OQ)));
  return _mm256_cvtpd_epi32(rounded);  // exact: whole numbers below 512
}

}  // namespace

void FillFourWide(const double phases[4], const double speeds[4], int16_t ampX, int16_t ampY, double margin,
                  const Real6Sums& sums, FourIterations& batch) {
  const __m256d speed = _mm256_loadu_pd(speeds);
  __m256d after[4];  // each iteration's Phase1-Phase4
  after[0] = AddFourAsReal6(_mm256_loadu_pd(phases), speed, sums);
  for (int k = 1; k < 4; ++k) after[k] = AddFourAsReal6(after[k - 1], speed, sums);
  for (int k = 0; k < 4; ++k) _mm256_store_pd(batch.phases[k], after[k]);
  // Transposed: phase i of the four iterations.
  const __m256d low01 = _mm256_unpacklo_pd(after[0], after[1]), high01 = _mm256_unpackhi_pd(after[0], after[1]);
  const __m256d low23 = _mm256_unpacklo_pd(after[2], after[3]), high23 = _mm256_unpackhi_pd(after[2], after[3]);
  const __m256d sin1 = _ZGVdN4v_sin(_mm256_permute2f128_pd(low01, low23, 0x20));
  const __m256d cos2 = _ZGVdN4v_cos(_mm256_permute2f128_pd(high01, high23, 0x20));
  const __m256d cos3 = _ZGVdN4v_cos(_mm256_permute2f128_pd(low01, low23, 0x31));
  const __m256d sin4 = _ZGVdN4v_sin(_mm256_permute2f128_pd(high01, high23, 0x31));
  const __m256d columns = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(ampX), cos3), sin1),
                                        _mm256_set1_pd(160.0));
  const __m256d rows = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(ampY), sin4), cos2),
                                     _mm256_set1_pd(100.0));
  uint32_t columnsNearHalf = 0, rowsNearHalf = 0;
  _mm_store_si128(reinterpret_cast<__m128i*>(batch.columns), RoundFourClearOfHalf(columns, margin, columnsNearHalf));
  _mm_store_si128(reinterpret_cast<__m128i*>(batch.rows), RoundFourClearOfHalf(rows, margin, rowsNearHalf));
  batch.nearHalf = columnsNearHalf | rowsNearHalf << 4;
}

void SinCosFourWide(const double in[4], double sines[4], double cosines[4]) {
  const __m256d values = _mm256_loadu_pd(in);
  _mm256_storeu_pd(sines, _ZGVdN4v_sin(values));
  _mm256_storeu_pd(cosines, _ZGVdN4v_cos(values));
}
