// Operands for the software extended type's tests: random values and the telling ones (ties,
// carries, the ends of the range, denormals), and the x87's own results where there is one.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "numeric/soft_extended.h"

// Cases per operation: SOFT_EXTENDED_CASES in the environment, else 100 000.
inline uint64_t CasesPerOperation() {
  const char* given = std::getenv("SOFT_EXTENDED_CASES");
  return given != nullptr ? std::stoull(given) : 100000;
}

// Values of the x87 format with a bias toward the cases where roundings are decided.
class ExtendedOperands {
 public:
  explicit ExtendedOperands(uint64_t seed) : random_(seed) {}

  uint64_t Bits() { return random_(); }

  // A significand with its integer bit: random, with a run of low zeros (exact ties in sums and
  // products), all ones, or a single low bit.
  uint64_t Significand() {
    constexpr uint64_t kOne = uint64_t{1} << 63;
    switch (random_() % 8) {
      case 0: return kOne | (random_() << (random_() % 64));
      case 1: return ~uint64_t{0} << (random_() % 64);
      case 2: return kOne | (uint64_t{1} << (random_() % 63));
      case 3: return ~uint64_t{0} >> (random_() % 2) | kOne;
      default: return kOne | random_();
    }
  }

  // A finite nonzero value whose biased exponent is within `spread` of `centre`, or a denormal
  // or a value at either end of the range now and then.
  SoftExtended Near(int centre, int spread) {
    const uint16_t sign = (random_() & 1) ? 0x8000 : 0;
    switch (random_() % 64) {
      case 0: return SoftExtended::FromBits(sign, Significand() >> (1 + random_() % 63));  // denormal
      case 1: return SoftExtended::FromBits(static_cast<uint16_t>(sign | (1 + random_() % 3)), Significand());
      case 2: return SoftExtended::FromBits(static_cast<uint16_t>(sign | (0x7FFE - random_() % 3)), Significand());
      default: break;
    }
    int exponent = centre + static_cast<int>(random_() % (2 * spread + 1)) - spread;
    exponent = std::max(1, std::min(0x7FFE, exponent));
    return SoftExtended::FromBits(static_cast<uint16_t>(sign | exponent), Significand());
  }

  // Any finite value: exponents over the whole range.
  SoftExtended Any() { return Near(0x3FFF, 0x3FFF); }

  // A pair whose exponents differ by little (cancellation, carries, ties) or by the widths of the
  // significand and of the alignment (sticky bits).
  std::pair<SoftExtended, SoftExtended> Pair() {
    const SoftExtended a = random_() % 4 == 0 ? Any() : Near(0x3FFF, 70);
    static constexpr int kDistances[] = {0, 0, 1, 1, 2, 30, 62, 63, 64, 65, 66, 126, 127, 128, 129, 200};
    const int distance = kDistances[random_() % std::size(kDistances)] * ((random_() & 1) ? 1 : -1);
    const int exponent = (a.signExponent() & 0x7FFF) + distance;
    const SoftExtended b = random_() % 8 == 0 ? Any() : Near(exponent, 0);
    return random_() & 1 ? std::pair(a, b) : std::pair(b, a);
  }

 private:
  std::mt19937_64 random_;
};

#if defined(__x86_64__) || defined(__i386__)
// On x86 the hardware's long double is the reference.
#define HAVE_X87_REFERENCE 1

inline long double ToX87(SoftExtended x) {
  long double value = 0;
  const uint64_t significand = x.significand();
  const uint16_t signExponent = x.signExponent();
  std::memcpy(&value, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&value) + 8, &signExponent, 2);
  return value;
}

inline SoftExtended FromX87(long double value) {
  uint64_t significand = 0;
  uint16_t signExponent = 0;
  std::memcpy(&significand, &value, 8);
  std::memcpy(&signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
  return SoftExtended::FromBits(signExponent, significand);
}
#endif

inline bool SameBits(SoftExtended a, SoftExtended b) {
  return a.signExponent() == b.signExponent() && a.significand() == b.significand();
}

inline std::string Describe(SoftExtended x) {
  char text[64];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.signExponent(), static_cast<unsigned long long>(x.significand()));
  return text;
}
