// Numeric conventions shared by both effects: x87 extended reals, the 6-byte
// real storage format, ties-to-even rounding and the linear congruential
// random generator.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

static_assert(std::numeric_limits<long double>::digits == 64,
              "the effects need x87 extended reals: long double with a 64-bit significand");

// All real arithmetic is done in this type.
using Real = long double;

// Sets the x87 control word to 64-bit precision and round to nearest (ties to even).
void StartNumericEnvironment();

// Thrown when a value too large for a Real6 is stored (run-time error 205).
struct Real6Overflow : std::runtime_error {
  Real6Overflow() : std::runtime_error("run-time error 205: floating-point overflow") {}
};

// The 6-byte real: exponent byte (bias 129, 0 means zero), 39 fraction bits, sign.
class Real6 {
 public:
  using Bytes = std::array<uint8_t, 6>;

  Real6() = default;
  // Stores x: the top 40 significand bits, rounded up in magnitude when the first
  // dropped bit is 1; values below 2^-128 become +0; throws Real6Overflow above range.
  Real6(Real x);  // NOLINT(google-explicit-constructor): stored like an assignment
  static Real6 FromBytes(const Bytes& bytes);

  // The exact extended value.
  Real Load() const;
  operator Real() const { return Load(); }  // NOLINT(google-explicit-constructor)
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_{};
};

// The x87 integer conversion under round to nearest: halves go to the even neighbour.
inline int32_t RoundEven(Real x) { return static_cast<int32_t>(std::lrint(x)); }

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
