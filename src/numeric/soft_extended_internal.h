// The pieces of SoftExtended's arithmetic that its sine and cosine share.
#pragma once

#include <bit>
#include <cstdint>

#include "numeric/soft_extended.h"

namespace soft_extended {

__extension__ typedef unsigned __int128 Wide;  // GCC and Clang on 64-bit targets

// Leading zero bits of a nonzero 128-bit value.
inline int TopZeros(Wide x) {
  const auto high = static_cast<uint64_t>(x >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(x));
}

// A value taken apart; a denormal's significand is normalized and its exponent goes below 1.
struct Unpacked {
  bool negative;
  int exponent;  // biased; 0x7FFF for infinities and NaNs
  uint64_t significand;
};
Unpacked Unpack(SoftExtended x);

// (-1)^negative x significand x 2^(exponent - 16383 - 127), rounded to 64 bits, ties to even,
// with gradual underflow and overflow to infinity. significand is nonzero; its bit 0 may be a
// sticky bit standing for any nonzero bits below it.
SoftExtended RoundPack(bool negative, int exponent, Wide significand);

// The x87's default NaN (the real indefinite) for invalid operations.
SoftExtended DefaultNaN();

// The constants of the argument reduction: 2/pi's fraction and pi/4, 64 bits a word, most
// significant first.
constexpr int kTwoOverPiWords = 268;
constexpr int kQuarterPiWords = 7;
extern const uint64_t kTwoOverPiBits[kTwoOverPiWords];
extern const uint64_t kQuarterPiBits[kQuarterPiWords];

}  // namespace soft_extended
