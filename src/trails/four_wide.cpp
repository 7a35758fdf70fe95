// Built with -mavx2 alone: nothing here runs before the processor check, and nothing may fuse
// the products and sums (the build's -ffp-contract=off, and no -mfma).
#include "trails/four_wide.h"

#include <immintrin.h>

// glibc's 4-wide AVX2 sine and cosine (libmvec), the vector ABI's names.
extern "C" __m256d _ZGVdN4v_sin(__m256d);
extern "C" __m256d _ZGVdN4v_cos(__m256d);

void BrushCoordinatesFourWide(FourIterations& batch, int16_t ampX, int16_t ampY) {
  const __m256d sin1 = _ZGVdN4v_sin(_mm256_load_pd(batch.phases[0]));
  const __m256d cos2 = _ZGVdN4v_cos(_mm256_load_pd(batch.phases[1]));
  const __m256d cos3 = _ZGVdN4v_cos(_mm256_load_pd(batch.phases[2]));
  const __m256d sin4 = _ZGVdN4v_sin(_mm256_load_pd(batch.phases[3]));
  const __m256d columns = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(ampX), cos3), sin1),
                                        _mm256_set1_pd(160.0));
  const __m256d rows = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(ampY), sin4), cos2),
                                     _mm256_set1_pd(100.0));
  _mm256_store_pd(batch.columns, columns);
  _mm256_store_pd(batch.rows, rows);
}

void SinCosFourWide(const double in[4], double sines[4], double cosines[4]) {
  const __m256d values = _mm256_loadu_pd(in);
  _mm256_storeu_pd(sines, _ZGVdN4v_sin(values));
  _mm256_storeu_pd(cosines, _ZGVdN4v_cos(values));
}
