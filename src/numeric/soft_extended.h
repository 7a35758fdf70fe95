// The x87 extended format computed in integer arithmetic, for machines without an x87: sign,
// 15-bit exponent (bias 16383) and a 64-bit significand with an explicit integer bit. Every
// operation gives the x87's result under precision control 64 and round to nearest, ties to
// even, gradual underflow included.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>

class SoftExtended {
 public:
  constexpr SoftExtended() = default;

  // Exact: every integer of up to 64 bits fits the significand.
  template <std::integral Integer>
  constexpr SoftExtended(Integer value) {  // NOLINT(google-explicit-constructor): as a literal converts
    if (value == 0) return;
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const int shift = std::countl_zero(magnitude);
    significand_ = magnitude << shift;
    signExponent_ = static_cast<uint16_t>((negative ? 0x8000 : 0) | (16383 + 63 - shift));
  }
  // Exact, as the x87 loads single and double operands.
  SoftExtended(float value);   // NOLINT(google-explicit-constructor)
  SoftExtended(double value);  // NOLINT(google-explicit-constructor)

  // The value with these two fields, as they lie in memory on the x87.
  static constexpr SoftExtended FromBits(uint16_t signExponent, uint64_t significand) {
    SoftExtended x;
    x.signExponent_ = signExponent;
    x.significand_ = significand;
    return x;
  }
  // Bit 15 the sign, bits 14-0 the biased exponent.
  constexpr uint16_t signExponent() const { return signExponent_; }
  // Bit 63 is the explicit integer bit.
  constexpr uint64_t significand() const { return significand_; }

  // Rounded to nearest, ties to even; overflow gives infinity, tiny values double's subnormals.
  explicit operator double() const;

  constexpr SoftExtended operator-() const { return FromBits(signExponent_ ^ 0x8000, significand_); }
  SoftExtended& operator+=(SoftExtended other);
  SoftExtended& operator-=(SoftExtended other);
  SoftExtended& operator*=(SoftExtended other);
  SoftExtended& operator/=(SoftExtended other);

 private:
  uint64_t significand_ = 0;
  uint16_t signExponent_ = 0;
};

SoftExtended operator+(SoftExtended a, SoftExtended b);
SoftExtended operator-(SoftExtended a, SoftExtended b);
SoftExtended operator*(SoftExtended a, SoftExtended b);
SoftExtended operator/(SoftExtended a, SoftExtended b);

// IEEE comparisons: -0 equals +0, a NaN is unordered.
bool operator==(SoftExtended a, SoftExtended b);
std::partial_ordering operator<=>(SoftExtended a, SoftExtended b);

// The square root, rounded as the x87's fsqrt; the default NaN below zero.
SoftExtended Sqrt(SoftExtended x);
// Sine and cosine in radians, correctly rounded to 64 bits for every finite argument; the
// argument is reduced by an exact multiple of pi/2.
SoftExtended Sin(SoftExtended x);
SoftExtended Cos(SoftExtended x);

// The x87's 64-bit integer store (fistp) under round to nearest: halves to even; NaN and values
// out of range give the integer indefinite, INT64_MIN.
int64_t RoundToInt64(SoftExtended x);

bool IsNaN(SoftExtended x);
