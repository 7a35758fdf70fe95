/*
 * Converts reals between the extended format and 6-byte storage, sets the x87's precision and
 * rounding, and seeds the random generator from the clock. Storing, loading and the Windows sine
 * and cosine all go through BitsOf and FromBits, so only those two depend on how Real is laid out.
 * The x87 control word belongs to the calling thread, so each thread computing with x87 reals
 * needs StartNumericEnvironment first.
 */
#include "numeric/numeric.h"

#include <cstring>
#include <ctime>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#include <fpu_control.h>
#endif

void StartNumericEnvironment() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(_WIN32)
  // Precision control 64 bits, round to nearest: the x87 control word's bits 8-11 cleared, 8-9 set.
  uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  word = static_cast<uint16_t>((word & ~0x0F00) | 0x0300);
  __asm__ volatile("fldcw %0" : : "m"(word));
#elif defined(__x86_64__) || defined(__i386__)
  fpu_control_t word;
  _FPU_GETCW(word);
  // _FPU_RC_ZERO has both rounding bits set, so clearing it empties the whole field; the exception
  // masks stay as read.
  word = (word & ~(_FPU_EXTENDED | _FPU_DOUBLE | _FPU_SINGLE | _FPU_RC_ZERO)) | _FPU_EXTENDED |
         _FPU_RC_NEAREST;
  _FPU_SETCW(word);
#endif
}

#if defined(VGA_EXTENDED_SOFT)
ExtendedBits BitsOf(Real x) { return {x.significand(), x.signExponent()}; }

Real FromBits(ExtendedBits bits) { return Real::FromBits(bits.signExponent, bits.significand); }
#else
ExtendedBits BitsOf(Real x) {
  ExtendedBits bits{};
  // Only the first 10 bytes of a long double hold the value; the rest is padding.
  std::memcpy(&bits.significand, &x, 8);
  std::memcpy(&bits.signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return bits;
}

Real FromBits(ExtendedBits bits) {
  Real x = 0;
  std::memcpy(&x, &bits.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &bits.signExponent, 2);
  return x;
}
#endif

#if defined(_WIN32) && !defined(VGA_EXTENDED_SOFT)
namespace {

SoftExtended ToSoft(Real x) {
  const ExtendedBits bits = BitsOf(x);
  return SoftExtended::FromBits(bits.signExponent, bits.significand);
}

Real FromSoft(SoftExtended x) { return FromBits({x.significand(), x.signExponent()}); }

}  // namespace

// The SoftExtended argument selects the software overload; passing x itself would recurse.
Real Sin(Real x) { return FromSoft(Sin(ToSoft(x))); }
Real Cos(Real x) { return FromSoft(Cos(ToSoft(x))); }
#endif

#if defined(_WIN32)
double DoubleSin(double x) { return static_cast<double>(Sin(SoftExtended(x))); }
double DoubleCos(double x) { return static_cast<double>(Cos(SoftExtended(x))); }
#endif

namespace {

// From the extended exponent's bias (16383) to the Real6's.
constexpr int kExponentShift = 16383 - Real6::kExponentBias;
constexpr uint64_t kKeptOne = uint64_t{1} << Real6::kFractionBits;  // the leading bit of the kept 40

}  // namespace

Real6::Real6(Real x) {
  const ExtendedBits bits = BitsOf(x);
  // 1.0 has biased exponent 16383, less 16254 gives 129. Infinities and NaNs land far above 255
  // and throw.
  int exponent = (bits.signExponent & 0x7FFF) - kExponentShift;
  if (exponent <= 0) return;  // zero and values below the range store as +0
  if (exponent > 255) throw Real6Overflow();
  // Rounded one bit down from the top, so that a carry out of the kept bits has room.
  constexpr int kDropped = 63 - kSignificantBits;
  uint64_t kept = RoundForReal6(bits.significand >> 1, kDropped) >> kDropped;
  // All 40 kept bits were ones and rounding carried to 2^40: the value is now a power of two, one
  // exponent higher.
  if (kept == kKeptOne << 1) {
    kept = kKeptOne;
    if (++exponent > 255) throw Real6Overflow();
  }
  *this = FromFields((bits.signExponent & 0x8000) != 0, static_cast<uint8_t>(exponent), kept & kFractionMask);
}

Real6 Real6::FromBytes(const Bytes& bytes) {
  Real6 value;
  value.bytes_ = bytes;
  return value;
}

Real6 Real6::FromFields(bool negative, uint8_t exponent, uint64_t fraction) {
  Real6 value;
  value.bytes_[0] = exponent;
  for (int i = 0; i < 5; ++i) value.bytes_[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
  // A fraction below 2^39 leaves this bit free for the sign.
  if (negative) value.bytes_[5] |= 0x80;
  return value;
}

Real Real6::Load() const {
  // Exponent 0 means zero whatever the sign and fraction bytes hold.
  if (Exponent() == 0) return 0;
  const uint16_t sign = Negative() ? 0x8000 : 0;
  return FromBits({kKeptOne << (63 - kFractionBits) | Fraction() << (63 - kFractionBits),
                   static_cast<uint16_t>(sign | (Exponent() + kExponentShift))});
}

uint32_t SeedFromTimeOfDay(unsigned hour, unsigned minute, unsigned second, unsigned hundredths) {
  // 13:45:30.25 gives 1E19h (30, 25) above 0D2Dh (13, 45), so 1E190D2Dh.
  return ((second * 256u + hundredths) << 16) | (hour * 256u + minute);
}

void RandomGenerator::SeedFromClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now.tv_sec);
#else
  localtime_r(&now.tv_sec, &local);
#endif
  // Nanoseconds divided by 10,000,000 give hundredths, 0 to 99.
  RandSeed = SeedFromTimeOfDay(static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                               static_cast<unsigned>(local.tm_sec),
                               static_cast<unsigned>(now.tv_nsec / 10000000));
}
