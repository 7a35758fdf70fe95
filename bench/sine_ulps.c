/* The largest error of a C library's double sin and cos, in units of the last place, over
 * trails' phases: Real6 values (40 significant bits) up to 2^40 and uniform ones up to 2^24.
 *   sine_ulps print N   (built against the library measured) writes N results in hex
 *   sine_ulps check N   (built with -DWITH_MPFR, linked with MPFR) reads them and compares
 * Both make the same arguments from one generator, so the library's side needs nothing else. */
#include <inttypes.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(WITH_MPFR)
#include <mpfr.h>
#endif

static uint64_t state = 0x9E3779B97F4A7C15u;

static uint64_t Next(void) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

static double Argument(void) {
  const uint64_t bits = Next();
  if (bits & 1) {  /* 40 bits, up to 2^44; one call to Next a statement, in the same order everywhere */
    const double significand = (double)(Next() >> 24);
    return ldexp(significand, (int)(Next() % 64) - 60);
  }
  return (double)(Next() >> 11) * 0x1p-53 * 0x1p24;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s print|check N\n", argv[0]);
    return 2;
  }
  const long count = atol(argv[2]);
  if (strcmp(argv[1], "print") == 0) {
    for (long i = 0; i < count; ++i) {
      double x = Argument();
      while (x > 0x1p40) x = Argument();
      const double s = sin(x), c = cos(x);
      uint64_t sb, cb;
      memcpy(&sb, &s, 8);
      memcpy(&cb, &c, 8);
      printf("%016" PRIx64 " %016" PRIx64 "\n", sb, cb);
    }
    return 0;
  }
#if defined(WITH_MPFR)
  mpfr_t exact, given, difference;
  mpfr_inits2(256, exact, given, difference, (mpfr_ptr)0);
  double worst[2] = {0, 0}, worstArgument[2] = {0, 0};
  for (long i = 0; i < count; ++i) {
    double x = Argument();
    while (x > 0x1p40) x = Argument();
    uint64_t bits[2];
    if (scanf("%" SCNx64 " %" SCNx64, &bits[0], &bits[1]) != 2) return 1;
    for (int f = 0; f < 2; ++f) {
      double result;
      memcpy(&result, &bits[f], 8);
      mpfr_set_d(exact, x, MPFR_RNDN);
      if (f == 0) {
        mpfr_sin(exact, exact, MPFR_RNDN);
      } else {
        mpfr_cos(exact, exact, MPFR_RNDN);
      }
      mpfr_set_d(given, result, MPFR_RNDN);
      mpfr_sub(difference, given, exact, MPFR_RNDN);
      /* One ulp of the exact value's binade in double: 2^(exponent - 53). */
      const long exponent = mpfr_get_exp(exact);
      mpfr_mul_2si(difference, difference, 53 - exponent, MPFR_RNDN);
      const double ulps = fabs(mpfr_get_d(difference, MPFR_RNDN));
      if (ulps > worst[f]) {
        worst[f] = ulps;
        worstArgument[f] = x;
      }
    }
  }
  printf("sin: largest error %.3f ulp (at %a); cos: %.3f ulp (at %a); %ld arguments\n", worst[0], worstArgument[0],
         worst[1], worstArgument[1], count);
  return 0;
#else
  fprintf(stderr, "%s: built without MPFR\n", argv[0]);
  return 2;
#endif
}
