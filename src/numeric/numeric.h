// Numeric conventions shared by both effects: extended reals (the x87's, or the same
// results in software), the 6-byte real storage format, ties-to-even rounding and the
// linear congruential random generator.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "numeric/soft_extended.h"

// All real arithmetic is done in this type: the x87's long double, or where the build has no
// x87 (or is configured with -DEXTENDED=soft) the same format in software.
#if defined(VGA_EXTENDED_SOFT)
using Real = SoftExtended;
#else
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double is not the x87's extended format here: configure with -DEXTENDED=soft");
using Real = long double;

#if defined(_WIN32)
// MinGW's sinl and cosl are the x87's fsin and fcos, whose argument reduction by a 66-bit pi
// is far off for large arguments: the software type's correctly rounded ones instead.
Real Sin(Real x);
Real Cos(Real x);
#else
inline Real Sin(Real x) { return std::sin(x); }
inline Real Cos(Real x) { return std::cos(x); }
#endif
inline Real Sqrt(Real x) { return std::sqrt(x); }
#endif

// Sine and cosine of a double within an ulp: the C library's, or on Windows (whose MinGW sin
// and cos are fsin and fcos too) the correctly rounded extended ones rounded to double.
#if defined(_WIN32)
double DoubleSin(double x);
double DoubleCos(double x);
#else
inline double DoubleSin(double x) { return std::sin(x); }
inline double DoubleCos(double x) { return std::cos(x); }
#endif

// The extended value with these fields: bit 15 of signExponent the sign, bits 14-0 the biased
// exponent (bias 16383), bit 63 of significand the explicit integer bit. Normal values only.
constexpr Real ExtendedConstant(uint16_t signExponent, uint64_t significand) {
#if defined(VGA_EXTENDED_SOFT)
  return SoftExtended::FromBits(signExponent, significand);
#else
  long double value = static_cast<long double>(significand);  // exact: 64 bits
  for (int e = (signExponent & 0x7FFF) - 16383 - 63; e > 0; --e) value *= 2;
  for (int e = (signExponent & 0x7FFF) - 16383 - 63; e < 0; ++e) value /= 2;
  return (signExponent & 0x8000) != 0 ? -value : value;
#endif
}

// The two halves of an extended value as the x87 keeps them in memory.
struct ExtendedBits {
  uint64_t significand;   // bit 63 is the explicit integer bit
  uint16_t signExponent;  // bit 15 sign, bits 14-0 biased exponent (bias 16383)
};
ExtendedBits BitsOf(Real x);
Real FromBits(ExtendedBits bits);

// Sets the x87 control word to 64-bit precision and round to nearest (ties to even).
void StartNumericEnvironment();

// Thrown when a value too large for a Real6 is stored (run-time error 205).
struct Real6Overflow : std::runtime_error {
  Real6Overflow() : std::runtime_error("run-time error 205: floating-point overflow") {}
};

// The 6-byte real: 40 significant bits (the leading 1 implicit), an exponent of bias 129 and a
// sign. Byte 0 is the biased exponent (0: the value is zero); bytes 1-5 hold the 39 fraction
// bits, least significant byte first, and the sign in the top bit of byte 5.
class Real6 {
 public:
  using Bytes = std::array<uint8_t, 6>;
  static constexpr int kSignificantBits = 40;
  static constexpr int kFractionBits = kSignificantBits - 1;
  static constexpr int kExponentBias = 129;
  static constexpr uint64_t kFractionMask = (uint64_t{1} << kFractionBits) - 1;

  Real6() = default;
  // Stores x: the top 40 significand bits, rounded up in magnitude when the first
  // dropped bit is 1; values below 2^-128 become +0; throws Real6Overflow above range.
  Real6(Real x);  // NOLINT(google-explicit-constructor): stored like an assignment
  static Real6 FromBytes(const Bytes& bytes);
  // The value with these fields: exponent 1-255 (0 is zero), fraction below 2^39.
  static Real6 FromFields(bool negative, uint8_t exponent, uint64_t fraction);

  // The exact extended value.
  Real Load() const;
  operator Real() const { return Load(); }  // NOLINT(google-explicit-constructor)
  const Bytes& bytes() const { return bytes_; }

  uint8_t Exponent() const { return bytes_[0]; }
  uint64_t Fraction() const {
    uint64_t fraction = 0;
    for (int i = 0; i < 5; ++i) fraction |= uint64_t{bytes_[1 + i]} << (8 * i);
    return fraction & kFractionMask;
  }
  bool Negative() const { return (bytes_[5] & 0x80) != 0; }

 private:
  Bytes bytes_{};
};
static_assert(sizeof(Real6) == 6);

// Real6's rounding of a significand whose low `dropped` bits it does not keep: those bits
// cleared, and one unit of the kept bits added when the first of them is 1 (up in magnitude).
// The carry of all-ones kept bits runs on into the bit above them, which must be free or, in a
// double's bits, the exponent.
constexpr uint64_t RoundForReal6(uint64_t significand, int dropped) {
  return (significand + (uint64_t{1} << (dropped - 1))) & ~((uint64_t{1} << dropped) - 1);
}

// The x87 integer conversion under round to nearest: halves go to the even neighbour.
// Values beyond 64 bits give the low 32 bits of the x87's integer indefinite, 0.
#if defined(VGA_EXTENDED_SOFT)
inline int32_t RoundEven(Real x) { return static_cast<int32_t>(RoundToInt64(x)); }
#else
inline int32_t RoundEven(Real x) { return static_cast<int32_t>(std::llrint(x)); }
#endif

// The 32-bit linear congruential generator (multiplier 08088405h, increment 1).
class RandomGenerator {
 public:
  uint32_t RandSeed = 0;

  // Advances the state once and returns floor(RandSeed * n / 2^32), 0 when n = 0.
  uint16_t RandomBelow(uint16_t n) {
    RandSeed = RandSeed * 134775813u + 1u;
    return static_cast<uint16_t>((static_cast<uint64_t>(RandSeed) * n) >> 32);
  }

  // Seeds from the local time of day: (second*256 + hundredths) << 16 | (hour*256 + minute).
  void SeedFromClock();
};

// The seed that SeedFromClock derives from a time of day.
uint32_t SeedFromTimeOfDay(unsigned hour, unsigned minute, unsigned second, unsigned hundredths);
