#include "numeric/numeric.h"

#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

void StartNumericEnvironment() {
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t word;
  _FPU_GETCW(word);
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

namespace {

constexpr int kExponentShift = 16254;  // 16383 - 129
constexpr uint64_t kKeptOne = uint64_t{1} << 39;  // the integer bit of the kept 40 bits

}  // namespace

Real6::Real6(Real x) {
  const ExtendedBits bits = BitsOf(x);
  int exponent = (bits.signExponent & 0x7FFF) - kExponentShift;
  if (exponent <= 0) return;  // zero and values below the range store as +0
  if (exponent > 255) throw Real6Overflow();
  uint64_t kept = bits.significand >> 24;
  if ((bits.significand >> 23) & 1) ++kept;
  if (kept == kKeptOne << 1) {
    kept = kKeptOne;
    if (++exponent > 255) throw Real6Overflow();
  }
  const uint64_t fraction = kept & (kKeptOne - 1);
  bytes_[0] = static_cast<uint8_t>(exponent);
  for (int i = 0; i < 5; ++i) bytes_[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
  if (bits.signExponent & 0x8000) bytes_[5] |= 0x80;
}

Real6 Real6::FromBytes(const Bytes& bytes) {
  Real6 value;
  value.bytes_ = bytes;
  return value;
}

Real Real6::Load() const {
  if (bytes_[0] == 0) return 0;
  uint64_t fraction = 0;
  for (int i = 0; i < 5; ++i) fraction |= uint64_t{bytes_[1 + i]} << (8 * i);
  fraction &= kKeptOne - 1;
  const uint16_t sign = (bytes_[5] & 0x80) ? 0x8000 : 0;
  return FromBits({(uint64_t{1} << 63) | (fraction << 24),
                   static_cast<uint16_t>(sign | (bytes_[0] + kExponentShift))});
}

uint32_t SeedFromTimeOfDay(unsigned hour, unsigned minute, unsigned second, unsigned hundredths) {
  return ((second * 256u + hundredths) << 16) | (hour * 256u + minute);
}

void RandomGenerator::SeedFromClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  RandSeed = SeedFromTimeOfDay(static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                               static_cast<unsigned>(local.tm_sec),
                               static_cast<unsigned>(now.tv_nsec / 10000000));
}
