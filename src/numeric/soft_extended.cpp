#include "numeric/soft_extended.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numeric/soft_extended_internal.h"

namespace soft_extended {

Unpacked Unpack(SoftExtended x) {
  Unpacked u{(x.signExponent() & 0x8000) != 0, x.signExponent() & 0x7FFF, x.significand()};
  if (u.exponent == 0 && u.significand != 0) {  // denormal: same scale as exponent 1
    const int shift = std::countl_zero(u.significand);
    u.significand <<= shift;
    u.exponent = 1 - shift;
  }
  return u;
}

SoftExtended RoundPack(bool negative, int exponent, Wide significand) {
  const uint16_t sign = negative ? 0x8000 : 0;
  const int shift = TopZeros(significand);
  significand <<= shift;
  exponent -= shift;
  if (exponent < 1) {  // below the normal range: denormalize, keeping a sticky bit
    const int right = 1 - exponent;
    significand = right >= 128 ? Wide{1} : (significand >> right) | Wide{(significand & ((Wide{1} << right) - 1)) != 0};
    exponent = 0;
  }
  auto kept = static_cast<uint64_t>(significand >> 64);
  const auto rest = static_cast<uint64_t>(significand);
  constexpr uint64_t kHalf = uint64_t{1} << 63;
  if (rest > kHalf || (rest == kHalf && (kept & 1) != 0)) {
    if (++kept == 0) {
      kept = kHalf;
      ++exponent;
    }
  }
  if (exponent == 0 && (kept >> 63) != 0) exponent = 1;  // a denormal rounded up to the smallest normal
  if (exponent >= 0x7FFF) return SoftExtended::FromBits(sign | 0x7FFF, kHalf);
  return SoftExtended::FromBits(static_cast<uint16_t>(sign | exponent), kept);
}

SoftExtended DefaultNaN() { return SoftExtended::FromBits(0xFFFF, (uint64_t{3} << 62)); }

}  // namespace soft_extended

using namespace soft_extended;

namespace {

constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
constexpr uint64_t kQuietBit = uint64_t{1} << 62;

bool IsSpecial(const Unpacked& u) { return u.exponent == 0x7FFF; }
bool IsNaNParts(const Unpacked& u) { return IsSpecial(u) && (u.significand << 1) != 0; }
bool IsZero(const Unpacked& u) { return u.significand == 0; }

// A NaN operand comes back quiet. Of two, the x87 returns the one with the larger significand
// (so a quiet one before a signalling one), and the positive one when they differ only in sign.
SoftExtended QuietNaN(SoftExtended a, SoftExtended b) {
  SoftExtended nan = IsNaN(a) ? a : b;
  if (IsNaN(a) && IsNaN(b)) {
    if (a.significand() != b.significand()) {
      nan = a.significand() > b.significand() ? a : b;
    } else if ((a.signExponent() & 0x8000) != (b.signExponent() & 0x8000)) {
      nan = (a.signExponent() & 0x8000) == 0 ? a : b;
    }
  }
  return SoftExtended::FromBits(nan.signExponent(), nan.significand() | kQuietBit);
}

SoftExtended Infinity(bool negative) { return SoftExtended::FromBits((negative ? 0x8000 : 0) | 0x7FFF, kIntegerBit); }
SoftExtended Zero(bool negative) { return SoftExtended::FromBits(negative ? 0x8000 : 0, 0); }

SoftExtended Add(SoftExtended a, SoftExtended b, bool subtract) {
  Unpacked x = Unpack(a), y = Unpack(b);
  y.negative ^= subtract;
  if (IsNaNParts(x) || IsNaNParts(y)) return QuietNaN(a, b);
  if (IsSpecial(x) || IsSpecial(y)) {
    if (IsSpecial(x) && IsSpecial(y) && x.negative != y.negative) return DefaultNaN();
    return Infinity(IsSpecial(x) ? x.negative : y.negative);
  }
  if (IsZero(x) && IsZero(y)) return Zero(x.negative && y.negative);
  if (IsZero(y)) return a;
  if (IsZero(x)) return subtract ? -b : b;
  if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) std::swap(x, y);
  // The larger's integer bit at bit 126, one bit of headroom for the carry; bits of the smaller
  // shifted out leave a sticky 1 in bit 0, far below where the sum is rounded.
  const Wide larger = Wide{x.significand} << 63;
  Wide smaller = Wide{y.significand} << 63;
  const int shift = x.exponent - y.exponent;
  if (shift >= 127) {
    smaller = 1;
  } else if (shift > 0) {
    smaller = (smaller >> shift) | Wide{(smaller & ((Wide{1} << shift) - 1)) != 0};
  }
  const Wide sum = x.negative == y.negative ? larger + smaller : larger - smaller;
  if (sum == 0) return Zero(false);
  return RoundPack(x.negative, x.exponent + 1, sum);
}

}  // namespace

SoftExtended::SoftExtended(float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  const uint16_t sign = (bits >> 31) ? 0x8000 : 0;
  const int exponent = static_cast<int>((bits >> 23) & 0xFF);
  uint64_t fraction = bits & 0x7FFFFF;
  if (exponent == 0xFF) {
    *this = FromBits(sign | 0x7FFF, kIntegerBit | (fraction << 40) | (fraction != 0 ? kQuietBit : 0));
  } else if (exponent == 0) {
    *this = fraction == 0 ? FromBits(sign, 0) : RoundPack(sign != 0, 16383 - 126 - 23 + 127, Wide{fraction});
  } else {
    *this = FromBits(static_cast<uint16_t>(sign | (exponent - 127 + 16383)), kIntegerBit | (fraction << 40));
  }
}

SoftExtended::SoftExtended(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (exponent == 0x7FF) {
    *this = FromBits(sign | 0x7FFF, kIntegerBit | (fraction << 11) | (fraction != 0 ? kQuietBit : 0));
  } else if (exponent == 0) {
    *this = fraction == 0 ? FromBits(sign, 0) : RoundPack(sign != 0, 16383 - 1022 - 52 + 127, Wide{fraction});
  } else {
    *this = FromBits(static_cast<uint16_t>(sign | (exponent - 1023 + 16383)), kIntegerBit | (fraction << 11));
  }
}

SoftExtended::operator double() const {
  const Unpacked u = Unpack(*this);
  const uint64_t sign = uint64_t{u.negative} << 63;
  if (IsSpecial(u)) {
    if ((u.significand << 1) == 0) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
    return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52) | (uint64_t{1} << 51) | ((u.significand << 1) >> 12));
  }
  if (IsZero(u)) return std::bit_cast<double>(sign);
  // Biased double exponent of the integer bit; below 1 the value is a double subnormal.
  const int exponent = u.exponent - 16383 + 1023;
  if (exponent >= 0x7FF) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
  const int dropped = 11 + (exponent < 1 ? 1 - exponent : 0);
  if (dropped > 64) return std::bit_cast<double>(sign);  // below half the smallest subnormal
  const Wide significand = u.significand;
  auto kept = static_cast<uint64_t>(significand >> dropped);
  const Wide rest = significand & ((Wide{1} << dropped) - 1);
  const Wide half = Wide{1} << (dropped - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  // kept carries the integer bit into the exponent field, so a rounding carry out of 53 bits
  // and the step from the largest subnormal to the smallest normal need no case of their own.
  const uint64_t bits = (exponent >= 1 ? static_cast<uint64_t>(exponent - 1) << 52 : 0) + kept;
  return std::bit_cast<double>(sign | std::min(bits, uint64_t{0x7FF} << 52));
}

SoftExtended& SoftExtended::operator+=(SoftExtended other) { return *this = Add(*this, other, false); }
SoftExtended& SoftExtended::operator-=(SoftExtended other) { return *this = Add(*this, other, true); }
SoftExtended& SoftExtended::operator*=(SoftExtended other) { return *this = *this * other; }
SoftExtended& SoftExtended::operator/=(SoftExtended other) { return *this = *this / other; }

SoftExtended operator+(SoftExtended a, SoftExtended b) { return Add(a, b, false); }
SoftExtended operator-(SoftExtended a, SoftExtended b) { return Add(a, b, true); }

SoftExtended operator*(SoftExtended a, SoftExtended b) {
  const Unpacked x = Unpack(a), y = Unpack(b);
  const bool negative = x.negative != y.negative;
  if (IsNaNParts(x) || IsNaNParts(y)) return QuietNaN(a, b);
  if (IsSpecial(x) || IsSpecial(y)) {
    if (IsZero(x) || IsZero(y)) return DefaultNaN();
    return Infinity(negative);
  }
  if (IsZero(x) || IsZero(y)) return Zero(negative);
  return RoundPack(negative, x.exponent + y.exponent - 16383 + 1, Wide{x.significand} * y.significand);
}

SoftExtended operator/(SoftExtended a, SoftExtended b) {
  const Unpacked x = Unpack(a), y = Unpack(b);
  const bool negative = x.negative != y.negative;
  if (IsNaNParts(x) || IsNaNParts(y)) return QuietNaN(a, b);
  if (IsSpecial(x)) return IsSpecial(y) ? DefaultNaN() : Infinity(negative);
  if (IsSpecial(y)) return Zero(negative);
  if (IsZero(y)) return IsZero(x) ? DefaultNaN() : Infinity(negative);
  if (IsZero(x)) return Zero(negative);
  // x / y = quotient / 2^64 with quotient in (2^63, 2^65); one more bit and a sticky bit decide
  // the rounding.
  const Wide numerator = Wide{x.significand} << 64;
  Wide quotient = numerator / y.significand;
  Wide remainder = numerator - quotient * y.significand;
  remainder <<= 1;
  quotient <<= 1;
  if (remainder >= y.significand) {
    quotient |= 1;
    remainder -= y.significand;
  }
  return RoundPack(negative, x.exponent - y.exponent + 16383, (quotient << 62) | Wide{remainder != 0});
}

bool IsNaN(SoftExtended x) { return IsNaNParts(Unpack(x)); }

bool operator==(SoftExtended a, SoftExtended b) { return (a <=> b) == std::partial_ordering::equivalent; }

std::partial_ordering operator<=>(SoftExtended a, SoftExtended b) {
  if (IsNaN(a) || IsNaN(b)) return std::partial_ordering::unordered;
  const bool zeroA = a.significand() == 0, zeroB = b.significand() == 0;
  if (zeroA && zeroB) return std::partial_ordering::equivalent;
  const bool negativeA = !zeroA && (a.signExponent() & 0x8000) != 0;
  const bool negativeB = !zeroB && (b.signExponent() & 0x8000) != 0;
  if (negativeA != negativeB) return negativeA ? std::partial_ordering::less : std::partial_ordering::greater;
  // Exponent field, then significand: the order of magnitudes, denormals and zero included.
  // (Compared field by field: std::pair has no <=> in some C++ libraries still in use, emscripten's.)
  const int exponentA = a.signExponent() & 0x7FFF, exponentB = b.signExponent() & 0x7FFF;
  if (exponentA == exponentB && a.significand() == b.significand()) return std::partial_ordering::equivalent;
  const bool smaller = exponentA != exponentB ? exponentA < exponentB : a.significand() < b.significand();
  return smaller != negativeA ? std::partial_ordering::less : std::partial_ordering::greater;
}

SoftExtended Sqrt(SoftExtended x) {
  const Unpacked u = Unpack(x);
  if (IsNaNParts(u)) return QuietNaN(x, x);
  if (IsZero(u)) return x;  // sqrt(-0) is -0
  if (u.negative) return DefaultNaN();
  if (IsSpecial(u)) return x;
  // With the unbiased exponent made even, the radicand's root has exactly 64 bits.
  const int unbiased = u.exponent - 16383;
  const Wide radicand = Wide{u.significand} << (63 + (unbiased & 1));
  auto root = static_cast<uint64_t>(std::min(std::sqrt(static_cast<double>(radicand)), 18446744073709549568.0));
  root = static_cast<uint64_t>((Wide{root} + radicand / root) >> 1);
  while (Wide{root} * root > radicand) --root;
  while (root != ~uint64_t{0} && Wide{root + 1} * (root + 1) <= radicand) ++root;
  const Wide remainder = radicand - Wide{root} * root;
  // The root lies above root + 1/2 exactly when the remainder exceeds root; it never equals it.
  const Wide below = remainder > root ? (Wide{1} << 63) | 1 : Wide{remainder != 0};
  return RoundPack(false, (unbiased >> 1) + 16383, (Wide{root} << 64) | below);
}

int64_t RoundToInt64(SoftExtended x) {
  const Unpacked u = Unpack(x);
  constexpr int64_t kIndefinite = INT64_MIN;
  if (IsSpecial(u)) return kIndefinite;
  if (IsZero(u)) return 0;
  const int unbiased = u.exponent - 16383;
  if (unbiased >= 63) return kIndefinite;  // -2^63 itself is also the indefinite's bits
  if (unbiased < -1) return 0;             // below one half
  const int dropped = 63 - unbiased;       // 1-64
  const Wide scaled = Wide{u.significand};
  auto whole = static_cast<uint64_t>(scaled >> dropped);
  const Wide rest = scaled & ((Wide{1} << dropped) - 1);
  const Wide half = Wide{1} << (dropped - 1);
  if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  if (whole > static_cast<uint64_t>(INT64_MAX)) return kIndefinite;
  return u.negative ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole);
}
