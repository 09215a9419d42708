// The constants of CRC folding by carry-less multiplication, shared by the
// x86 (crc32_pclmul.cc) and arm64 (crc32_pmull.cc) implementations;
// crc32_pclmul.cc explains the method.

#ifndef MARROWGATE_OGG_CRC32_FOLDING_H_
#define MARROWGATE_OGG_CRC32_FOLDING_H_

#include <cstdint>

#include "ogg/crc32_internal.h"

namespace marrowgate::crc32_internal {

// x^n mod P, by multiplying 1 by x n times and reducing after each step.
constexpr uint64_t xPowerModP(unsigned n) {
  uint32_t remainder = 1;
  for (unsigned i = 0; i < n; ++i) {
    remainder = (remainder & 0x80000000u) ? (remainder << 1) ^ kPolynomial : remainder << 1;
  }
  return remainder;
}

// The full 33-bit generator x^32 + kPolynomial.
constexpr uint64_t kGenerator = uint64_t{1} << 32 | kPolynomial;

// floor(x^64 / P), the 33-bit quotient Barrett reduction multiplies by. Long
// division: subtracting P * x^32 from x^64 leaves kPolynomial * x^32, and each
// further quotient bit is the top bit left over.
constexpr uint64_t barrettQuotient() {
  uint64_t quotient = uint64_t{1} << 32;
  uint64_t remainder = uint64_t{kPolynomial} << 32;
  for (int degree = 63; degree >= 32; --degree) {
    if ((remainder >> degree) & 1) {
      quotient |= uint64_t{1} << (degree - 32);
      remainder ^= kGenerator << (degree - 32);
    }
  }
  return quotient;
}

// The multipliers that move a 128-bit value `bits` further along the message:
// the low half is multiplied by x^bits, the high half by x^(bits+64).
struct FoldConstants {
  uint64_t low;
  uint64_t high;
};
constexpr FoldConstants foldBy(unsigned bits) { return {xPowerModP(bits), xPowerModP(bits + 64)}; }

constexpr FoldConstants kFold128 = foldBy(128);
constexpr FoldConstants kFold256 = foldBy(256);
constexpr FoldConstants kFold384 = foldBy(384);
constexpr FoldConstants kFold512 = foldBy(512);
constexpr uint64_t kBarrett = barrettQuotient();

static_assert(xPowerModP(32) == kPolynomial);
static_assert(barrettQuotient() == 0x104D101DF, "floor(x^64 / P) for the Ogg polynomial");

}  // namespace marrowgate::crc32_internal

#endif  // MARROWGATE_OGG_CRC32_FOLDING_H_
