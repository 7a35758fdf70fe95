// Sine and cosine of SoftExtended, correctly rounded. The argument is reduced exactly by
// multiples of pi/2 (Payne and Hanek: only a window of 2/pi's bits matters for any argument),
// the reduced sine or cosine is a Taylor series in fixed point of 128 bits, and the result is
// rounded to 64 bits when the error bound cannot reach a rounding boundary; otherwise it is all
// done again with 384 bits.
#include <array>

#include "numeric/soft_extended_internal.h"

namespace {

using soft_extended::kQuarterPiBits;
using soft_extended::kTwoOverPiBits;
using soft_extended::kTwoOverPiWords;
using soft_extended::Unpacked;
using soft_extended::Wide;

// An unsigned fixed-point fraction of L words: value = w / 2^(64 L), w[0] least significant.
template <int L>
struct Fixed {
  std::array<uint64_t, L> w{};
};

template <int L>
bool IsZero(const Fixed<L>& x) {
  for (uint64_t word : x.w) {
    if (word != 0) return false;
  }
  return true;
}

// a x b truncated to L words.
template <int L>
Fixed<L> Multiply(const Fixed<L>& a, const Fixed<L>& b) {
  std::array<uint64_t, 2 * L> product{};
  for (int i = 0; i < L; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < L; ++j) {
      const Wide term = Wide{a.w[i]} * b.w[j] + product[i + j] + carry;
      product[i + j] = static_cast<uint64_t>(term);
      carry = static_cast<uint64_t>(term >> 64);
    }
    product[i + L] = carry;
  }
  Fixed<L> result;
  for (int i = 0; i < L; ++i) result.w[i] = product[i + L];
  return result;
}

// a - b modulo 1.
template <int L>
Fixed<L> Subtract(const Fixed<L>& a, const Fixed<L>& b) {
  Fixed<L> result;
  uint64_t borrow = 0;
  for (int i = 0; i < L; ++i) {
    const uint64_t difference = a.w[i] - b.w[i];
    const uint64_t nextBorrow = (a.w[i] < b.w[i]) | (difference < borrow);
    result.w[i] = difference - borrow;
    borrow = nextBorrow;
  }
  return result;
}

// 1 - x, with 1 - 0 given as the largest fraction, one unit short of 1.
template <int L>
Fixed<L> OneMinus(const Fixed<L>& x) {
  Fixed<L> result = Subtract(Fixed<L>{}, x);
  if (IsZero(x)) result.w.fill(~uint64_t{0});
  return result;
}

template <int L>
int LeadingZeros(const Fixed<L>& x) {
  for (int i = L - 1; i >= 0; --i) {
    if (x.w[i] != 0) return 64 * (L - 1 - i) + std::countl_zero(x.w[i]);
  }
  return 64 * L;
}

template <int L>
Fixed<L> ShiftLeft(const Fixed<L>& x, int bits) {
  Fixed<L> result;
  const int words = bits / 64, rest = bits % 64;
  for (int i = L - 1; i >= words; --i) {
    result.w[i] = x.w[i - words] << rest;
    if (rest != 0 && i - words - 1 >= 0) result.w[i] |= x.w[i - words - 1] >> (64 - rest);
  }
  return result;
}

template <int L>
Fixed<L> ShiftRight(const Fixed<L>& x, int bits) {
  Fixed<L> result;
  if (bits >= 64 * L) return result;
  const int words = bits / 64, rest = bits % 64;
  for (int i = 0; i + words < L; ++i) {
    result.w[i] = x.w[i + words] >> rest;
    if (rest != 0 && i + words + 1 < L) result.w[i] |= x.w[i + words + 1] << (64 - rest);
  }
  return result;
}

// 1/k! for k = 0 .. kFactorials - 1, truncated to L words (zero where it is below one unit).
constexpr int kFactorials = 82;
template <int L>
constexpr std::array<Fixed<L>, kFactorials> InverseFactorials() {
  std::array<Fixed<L>, kFactorials> table{};
  // One guard word below the L kept ones; 1/1! is given as the largest fraction.
  std::array<uint64_t, L + 1> value{};
  value.fill(~uint64_t{0});
  for (int k = 0; k < kFactorials; ++k) {
    if (k >= 2) {
      Wide remainder = 0;
      for (int i = L; i >= 0; --i) {
        const Wide part = (remainder << 64) | value[i];
        value[i] = static_cast<uint64_t>(part / static_cast<uint64_t>(k));
        remainder = part % static_cast<uint64_t>(k);
      }
    }
    for (int i = 0; i < L; ++i) table[k].w[i] = value[i + 1];
  }
  return table;
}

template <int L>
constexpr std::array<Fixed<L>, kFactorials> kInverseFactorials = InverseFactorials<L>();

// 1 - z/first! + z^2/(first + 2)! - ..., for first 2 (cosine) or 3 (sine divided by its argument),
// with every term that is at least one unit. z < 0.62, so each partial sum is positive.
template <int L>
Fixed<L> Series(const Fixed<L>& z, int first) {
  const auto& inverse = kInverseFactorials<L>;
  int last = first;
  while (last + 2 < kFactorials && !IsZero(inverse[last + 2])) last += 2;
  Fixed<L> sum = inverse[last];
  for (int k = last - 2; k >= first; k -= 2) sum = Subtract(inverse[k], Multiply(z, sum));
  return OneMinus(Multiply(z, sum));
}

// The 64 bits of 2/pi's fraction from bit position `position` on (1 is the first bit after the
// point); positions of 0 and below are the integer part, 0.
uint64_t TwoOverPiBitsAt(int position) {
  if (position < 1) {
    if (position <= -63) return 0;
    return TwoOverPiBitsAt(1) >> (1 - position);
  }
  const int word = (position - 1) / 64, offset = (position - 1) % 64;
  const uint64_t high = kTwoOverPiBits[word];
  if (offset == 0) return high;
  const uint64_t low = word + 1 < kTwoOverPiWords ? kTwoOverPiBits[word + 1] : 0;
  return (high << offset) | (low >> (64 - offset));
}

template <int L>
Fixed<L> QuarterPi() {
  Fixed<L> result;
  for (int i = 0; i < L; ++i) result.w[i] = kQuarterPiBits[L - 1 - i];
  return result;
}

// |x| - quadrant x pi/2 = (-1)^negative x mantissa x 2^(exponent - 64 L), mantissa normalized.
template <int L>
struct Reduced {
  Fixed<L> mantissa;
  int exponent = 0;
  bool negative = false;
  unsigned quadrant = 0;  // modulo 4
};

// Reduces |x| >= pi/4 with a window of K words of 2/pi; false when the reduced argument is so
// small that the window leaves fewer than L words and a margin of exact bits.
template <int L, int K>
bool Reduce(const Unpacked& x, Reduced<L>& reduced) {
  // |x| = m 2^e; 2/pi's bits before position e - 1 add multiples of 4 to |x| 2/pi, those after
  // the window less than 2^(66 - 64 K).
  const int e = x.exponent - 16383 - 63;
  std::array<uint64_t, K + 1> product{};
  uint64_t carry = 0;
  for (int i = 0; i < K; ++i) {
    const uint64_t window = TwoOverPiBitsAt(e - 1 + 64 * (K - 1 - i));
    const Wide term = Wide{x.significand} * window + carry;
    product[i] = static_cast<uint64_t>(term);
    carry = static_cast<uint64_t>(term >> 64);
  }
  product[K] = carry;
  // The product has 64 K - 2 fraction bits: shift two places so that the fraction fills K words.
  Fixed<K> fraction;
  for (int i = 0; i < K; ++i) fraction.w[i] = (product[i] << 2) | (i > 0 ? product[i - 1] >> 62 : 0);
  reduced.quadrant = static_cast<unsigned>(((product[K] << 2) | (product[K - 1] >> 62)) & 3);
  if ((fraction.w[K - 1] >> 63) != 0) {  // past one half: the next multiple of pi/2 is nearer
    fraction = Subtract(Fixed<K>{}, fraction);
    ++reduced.quadrant;
    reduced.negative = true;
  }
  const int zeros = LeadingZeros(fraction);
  if (zeros > 64 * (K - L) - 70) return false;
  const Fixed<K> normalized = ShiftLeft(fraction, zeros);
  Fixed<L> top;
  for (int i = 0; i < L; ++i) top.w[i] = normalized.w[K - L + i];
  // The reduced argument is fraction x pi/2 = top x (pi/4) x 2^(1 - zeros).
  Fixed<L> scaled = Multiply(top, QuarterPi<L>());
  const int shift = LeadingZeros(scaled);
  reduced.mantissa = ShiftLeft(scaled, shift);
  reduced.exponent = 1 - zeros - shift;
  return true;
}

enum class Function { Sine, Cosine };

// The 64-bit rounding of mantissa x 2^(exponent - 64 L), or false when the error of the
// computation (below kErrorUnits units of the last word) could put it on the other side of a
// rounding boundary and `decide` is false.
template <int L>
bool RoundChecked(const Fixed<L>& mantissa, int exponent, bool negative, bool decide, SoftExtended& result) {
  constexpr uint64_t kErrorUnits = 1 << 12;
  uint64_t kept = mantissa.w[L - 1];
  Fixed<L - 1> rest;
  for (int i = 0; i < L - 1; ++i) rest.w[i] = mantissa.w[i];
  Fixed<L - 1> half;
  half.w[L - 2] = uint64_t{1} << 63;
  const bool above = rest.w[L - 2] >= half.w[L - 2];
  const Fixed<L - 1> distance = above ? Subtract(rest, half) : Subtract(half, rest);
  bool near = distance.w[0] <= kErrorUnits;
  for (int i = 1; i < L - 1; ++i) near = near && distance.w[i] == 0;
  if (near && !decide) return false;
  if (above) {
    if (++kept == 0) {
      kept = uint64_t{1} << 63;
      ++exponent;
    }
  }
  result = SoftExtended::FromBits(static_cast<uint16_t>((negative ? 0x8000 : 0) | (exponent - 1 + 16383)), kept);
  return true;
}

// The correctly rounded function value with L words of working precision and a reduction
// window of K words; false when that precision cannot decide the rounding and `decide` is false.
template <int L, int K>
bool Evaluate(Function function, const Unpacked& x, bool decide, SoftExtended& result) {
  Reduced<L> r;
  // |x| < pi/4 (64-bit significand below pi/4's) is its own reduced argument.
  if (x.exponent < 16382 || (x.exponent == 16382 && x.significand <= kQuarterPiBits[0])) {
    r.mantissa.w[L - 1] = x.significand;
    r.exponent = x.exponent - 16383 + 1;
  } else if (!Reduce<L, K>(x, r)) {
    return false;
  }
  // z = r^2 as a fraction; r < 0.79.
  const Fixed<L> z = ShiftRight(Multiply(r.mantissa, r.mantissa), -2 * r.exponent);
  // sin x = sin r, cos r, -sin r, -cos r by quadrant; cos x = cos r, -sin r, -cos r, sin r.
  const unsigned quadrant = (r.quadrant + (function == Function::Cosine ? 1 : 0)) & 3;
  bool negative = quadrant >= 2;
  Fixed<L> value;
  int exponent;
  if ((quadrant & 1) == 0) {  // the sine of r, odd in r
    value = Multiply(r.mantissa, Series(z, 3));
    exponent = r.exponent;
    negative ^= r.negative;
  } else {
    value = Series(z, 2);
    exponent = 0;
  }
  if (function == Function::Sine) negative ^= x.negative;
  const int shift = LeadingZeros(value);
  return RoundChecked(ShiftLeft(value, shift), exponent - shift, negative, decide, result);
}

SoftExtended SineOrCosine(Function function, SoftExtended argument) {
  const Unpacked x = soft_extended::Unpack(argument);
  if (x.exponent == 0x7FFF) {
    if ((x.significand << 1) != 0) return SoftExtended::FromBits(argument.signExponent(), argument.significand() | (uint64_t{1} << 62));
    return soft_extended::DefaultNaN();
  }
  // Below 2^-33, x - x^3/6 and 1 - x^2/2 are nearer to x and to 1 than half a unit.
  if (x.significand == 0 || x.exponent - 16383 < -33) return function == Function::Sine ? argument : SoftExtended(1);
  SoftExtended result;
  if (Evaluate<2, 5>(function, x, false, result)) return result;
  // No argument is known for which 384 bits do not decide; their rounding is taken regardless.
  if (Evaluate<6, 10>(function, x, true, result)) return result;
  return soft_extended::DefaultNaN();  // a reduced argument below 2^-180: none exists
}

}  // namespace

SoftExtended Sin(SoftExtended x) { return SineOrCosine(Function::Sine, x); }
SoftExtended Cos(SoftExtended x) { return SineOrCosine(Function::Cosine, x); }
