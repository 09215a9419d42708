// CRCs by polynomial multiplication for arm64 CPUs with PMULL. The method is
// that of crc32_pclmul.cc, which explains it: 16-byte values with their byte
// order reversed, so that bit i is the coefficient of x^i; four of them folded
// over 64 bytes at a time, then one over the last bytes, then reduced to 32
// bits by two folds and Barrett. PMULL multiplies the low 64-bit halves of two
// registers and PMULL2 the high ones, the 0x00 and 0x11 forms of PCLMULQDQ.
//
// The functions carry their own target attribute, so the rest of the program
// stays built for the baseline Armv8-A and these run only on CPUs whose
// kernel reports PMULL.

#include "ogg/crc32_internal.h"

#ifdef MARROWGATE_CRC32_ARM64

#include <arm_neon.h>
#include <sys/auxv.h>

#include "ogg/crc32_folding.h"

namespace marrowgate::crc32_internal {

namespace {

#define MARROWGATE_TARGET_PMULL __attribute__((target("+crypto")))

MARROWGATE_TARGET_PMULL inline poly64x2_t constants(FoldConstants fold) {
  return vreinterpretq_p64_u64(vcombine_u64(vcreate_u64(fold.low), vcreate_u64(fold.high)));
}

// Byte i of a loaded value goes to byte 15 - i.
constexpr uint8_t kByteReversal[16] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

MARROWGATE_TARGET_PMULL inline uint8x16_t load(const uint8_t* bytes, uint8x16_t reversal) {
  return vqtbl1q_u8(vld1q_u8(bytes), reversal);
}

MARROWGATE_TARGET_PMULL inline uint8x16_t product(poly64_t a, poly64_t b) {
  return vreinterpretq_u8_p128(vmull_p64(a, b));
}

// value * x^bits, reduced to 128 bits.
MARROWGATE_TARGET_PMULL inline uint8x16_t fold(uint8x16_t value, poly64x2_t multipliers) {
  const poly64x2_t halves = vreinterpretq_p64_u8(value);
  return veorq_u8(product(vgetq_lane_p64(halves, 0), vgetq_lane_p64(multipliers, 0)),
                  vreinterpretq_u8_p128(vmull_high_p64(halves, multipliers)));
}

// Table look-up masks for a value moved by r bytes (r < 16), read 16 bytes
// from offset 16 - r (up by r bytes, zeros coming in) or 32 - r (down by
// 16 - r bytes). An index past 15 makes a zero byte.
constexpr uint8_t kShiftMasks[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
};

// The low 64 bits of the product of two polynomials of at most 64 bits.
MARROWGATE_TARGET_PMULL inline uint64_t lowProduct(uint64_t a, uint64_t b) {
  return vgetq_lane_u64(vreinterpretq_u64_p128(vmull_p64(a, b)), 0);
}

// Folds `value`, which stands for the message up to `bytes`, over the rest of
// the message and returns the CRC. At least 16 bytes lie before `bytes`.
MARROWGATE_TARGET_PMULL inline uint32_t finish(uint8x16_t value, const uint8_t* bytes,
                                               size_t count) {
  const uint8x16_t reversal = vld1q_u8(kByteReversal);
  const poly64x2_t fold128 = constants(kFold128);
  for (; count >= 16; bytes += 16, count -= 16) {
    value = veorq_u8(fold(value, fold128), load(bytes, reversal));
  }
  if (count != 0) {
    // As in crc32_pclmul.cc: value moves up by r = count bytes to make room
    // for the last r bytes T, and its top r bytes, pushed past x^128, come
    // back by one more fold. T is the low r bytes of the message's last 16.
    const uint8x16_t up = vld1q_u8(kShiftMasks + 16 - count);
    const uint8x16_t down = vld1q_u8(kShiftMasks + 32 - count);
    const uint8x16_t tail = load(bytes + count - 16, reversal);
    // `up` has its top bit set exactly in the low r bytes, where T goes.
    const uint8x16_t isTail = vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(up), 7));
    const uint8x16_t kept = vbslq_u8(isTail, tail, vqtbl1q_u8(value, up));
    value = veorq_u8(fold(vqtbl1q_u8(value, down), fold128), kept);
  }

  const uint64x2_t halves = vreinterpretq_u64_u8(value);
  const uint64_t high = vgetq_lane_u64(halves, 1);
  const uint64_t low = vgetq_lane_u64(halves, 0);
  // value * x^32 = H * x^96 + L * x^32: at most 96 bits.
  const uint64x2_t wide = veorq_u64(vreinterpretq_u64_p128(vmull_p64(high, xPowerModP(96))),
                                    vcombine_u64(vcreate_u64(low << 32), vcreate_u64(low >> 32)));
  // Bits 64-95 times x^64 mod P, plus bits 0-63: at most 64 bits.
  const uint64_t reduced =
      lowProduct(vgetq_lane_u64(wide, 1), xPowerModP(64)) ^ vgetq_lane_u64(wide, 0);
  // Barrett: the quotient by P is floor(floor(value / x^32) * floor(x^64 / P) / x^32);
  // subtracting quotient * P leaves the remainder in the low 32 bits.
  const uint64_t quotient = lowProduct(reduced >> 32, kBarrett) >> 32;
  return static_cast<uint32_t>(reduced ^ lowProduct(quotient, kGenerator));
}

}  // namespace

bool pmullSupported() { return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0; }

MARROWGATE_TARGET_PMULL uint32_t extendPmull(uint32_t crc, const uint8_t* bytes, size_t count) {
  if (count < 16) return extendSlicing8(crc, bytes, count);
  const uint8x16_t reversal = vld1q_u8(kByteReversal);
  // The CRC so far is added to the first four message bytes, which after the
  // reversal are the top four bytes of the value.
  const uint32x4_t crcInTop = vsetq_lane_u32(crc, vdupq_n_u32(0), 3);
  uint8x16_t x0 = veorq_u8(load(bytes, reversal), vreinterpretq_u8_u32(crcInTop));
  if (count < 64) return finish(x0, bytes + 16, count - 16);

  uint8x16_t x1 = load(bytes + 16, reversal);
  uint8x16_t x2 = load(bytes + 32, reversal);
  uint8x16_t x3 = load(bytes + 48, reversal);
  bytes += 64;
  count -= 64;
  const poly64x2_t fold512 = constants(kFold512);
  for (; count >= 64; bytes += 64, count -= 64) {
    x0 = veorq_u8(fold(x0, fold512), load(bytes, reversal));
    x1 = veorq_u8(fold(x1, fold512), load(bytes + 16, reversal));
    x2 = veorq_u8(fold(x2, fold512), load(bytes + 32, reversal));
    x3 = veorq_u8(fold(x3, fold512), load(bytes + 48, reversal));
  }
  // x0 stands 384 bits before the end of what was read, x1 256, x2 128.
  x0 = veorq_u8(veorq_u8(fold(x0, constants(kFold384)), fold(x1, constants(kFold256))),
                veorq_u8(fold(x2, constants(kFold128)), x3));
  return finish(x0, bytes, count);
}

}  // namespace marrowgate::crc32_internal

#endif  // MARROWGATE_CRC32_ARM64
