// CRCs by carry-less multiplication, for x86 CPUs that have it. Each function
// carries its own target attribute, so the rest of the program stays built
// for the baseline CPU and these run only after the dispatcher has checked
// the CPU.
//
// How folding works. Load 16 message bytes with their byte order reversed:
// bit i of the 128-bit value is then the coefficient of x^i of the message
// polynomial, first bit highest, which is the order carry-less multiplication
// uses. Call the value A = H * x^64 + L (H, L 64 bits each). If D more message
// bits follow A, A stands in the message for A * x^D, and
//   A * x^D = H * x^(D+64) + L * x^D
//           = H * (x^(D+64) mod P) + L * (x^D mod P)   (mod P),
// two 64 x 32-bit products that fit in 128 bits again. Adding the 16 bytes D
// bits further on gives a new 128-bit value congruent to the message so far.
// Four values side by side, each folded over the other three (D = 512), keep
// the multiplier busy. At the end the CRC is A * x^32 mod P, the CRC of A's
// 16 bytes, reduced to 64 bits by two more folds and to 32 by Barrett.

#include "ogg/crc32_internal.h"

#ifdef MARROWGATE_CRC32_X86

#include <immintrin.h>

#include "ogg/crc32_folding.h"

namespace marrowgate::crc32_internal {

namespace {

constexpr FoldConstants kFold768 = foldBy(768);
constexpr FoldConstants kFold1024 = foldBy(1024);
constexpr FoldConstants kFold1536 = foldBy(1536);
constexpr FoldConstants kFold2048 = foldBy(2048);
// For the final reduction: x^96 and x^64 mod P.
constexpr FoldConstants kReduce = {xPowerModP(96), xPowerModP(64)};

#define MARROWGATE_TARGET_PCLMUL __attribute__((target("pclmul,ssse3,sse4.1")))
#define MARROWGATE_TARGET_VPCLMUL256 __attribute__((target("pclmul,ssse3,sse4.1,avx2,vpclmulqdq")))
#define MARROWGATE_TARGET_VPCLMUL \
  __attribute__((target("pclmul,ssse3,sse4.1,avx2,avx512f,avx512bw,vpclmulqdq")))

MARROWGATE_TARGET_PCLMUL inline __m128i constants(FoldConstants fold) {
  return _mm_set_epi64x(static_cast<long long>(fold.high), static_cast<long long>(fold.low));
}

MARROWGATE_TARGET_PCLMUL inline __m128i byteReversal() {
  return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

MARROWGATE_TARGET_PCLMUL inline __m128i load(const uint8_t* bytes, __m128i reversal) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), reversal);
}

// value * x^bits, reduced to 128 bits.
MARROWGATE_TARGET_PCLMUL inline __m128i fold(__m128i value, __m128i multipliers) {
  return _mm_xor_si128(_mm_clmulepi64_si128(value, multipliers, 0x11),
                       _mm_clmulepi64_si128(value, multipliers, 0x00));
}

// Shuffle masks for a value moved by r bytes (r < 16), read 16 bytes from
// offset 16 - r (up by r bytes, zeros coming in) or 32 - r (down by 16 - r
// bytes). An entry with its top bit set makes a zero byte.
constexpr uint8_t kShiftMasks[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
};

// Folds `value`, which stands for the message up to `bytes`, over the rest of
// the message and returns the CRC. At least 16 bytes lie before `bytes`.
MARROWGATE_TARGET_PCLMUL inline uint32_t finish(__m128i value, const uint8_t* bytes, size_t count) {
  const __m128i reversal = byteReversal();
  const __m128i fold128 = constants(kFold128);
  for (; count >= 16; bytes += 16, count -= 16) {
    value = _mm_xor_si128(fold(value, fold128), load(bytes, reversal));
  }
  if (count != 0) {
    // The last r = count bytes T: value * x^(8r) + T. Moving value up by r
    // bytes leaves room for T below and pushes its top r bytes past x^128,
    // from where one more fold brings them back. T is the low r bytes of the
    // last 16 bytes of the message, which overlap what was already read.
    const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShiftMasks + 16 - count));
    const __m128i down =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShiftMasks + 32 - count));
    const __m128i tail = load(bytes + count - 16, reversal);
    // `up` has its top bit set exactly in the low r bytes, where T goes.
    const __m128i kept = _mm_blendv_epi8(_mm_shuffle_epi8(value, up), tail, up);
    value = _mm_xor_si128(fold(_mm_shuffle_epi8(value, down), fold128), kept);
  }

  // value * x^32 = H * x^96 + L * x^32: at most 96 bits.
  const __m128i reduce = constants(kReduce);
  __m128i shifted = _mm_slli_si128(_mm_move_epi64(value), 4);
  value = _mm_xor_si128(_mm_clmulepi64_si128(value, reduce, 0x01), shifted);
  // Bits 64-95 times x^64 mod P, plus bits 0-63: at most 64 bits.
  value = _mm_xor_si128(_mm_clmulepi64_si128(_mm_srli_si128(value, 8), reduce, 0x10),
                        _mm_move_epi64(value));
  // Barrett: the quotient by P is floor(floor(value / x^32) * floor(x^64 / P) / x^32);
  // subtracting quotient * P leaves the remainder in the low 32 bits.
  const __m128i barrett =
      _mm_set_epi64x(static_cast<long long>(kGenerator), static_cast<long long>(kBarrett));
  __m128i quotient =
      _mm_srli_epi64(_mm_clmulepi64_si128(_mm_srli_epi64(value, 32), barrett, 0x00), 32);
  value = _mm_xor_si128(value, _mm_clmulepi64_si128(quotient, barrett, 0x10));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(value));
}

// The first 16 bytes, with the CRC so far added to their first four: a CRC c
// of earlier bytes counts exactly like c added to the next 32 message bits.
MARROWGATE_TARGET_PCLMUL inline __m128i loadFirst(const uint8_t* bytes, uint32_t crc) {
  return _mm_xor_si128(load(bytes, byteReversal()), _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
}

}  // namespace

bool pclmulSupported() {
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") &&
         __builtin_cpu_supports("sse4.1");
}

MARROWGATE_TARGET_PCLMUL uint32_t extendPclmul(uint32_t crc, const uint8_t* bytes, size_t count) {
  if (count < 16) return extendSlicing8(crc, bytes, count);
  const __m128i reversal = byteReversal();
  __m128i x0 = loadFirst(bytes, crc);
  if (count < 64) return finish(x0, bytes + 16, count - 16);

  __m128i x1 = load(bytes + 16, reversal);
  __m128i x2 = load(bytes + 32, reversal);
  __m128i x3 = load(bytes + 48, reversal);
  bytes += 64;
  count -= 64;
  const __m128i fold512 = constants(kFold512);
  for (; count >= 64; bytes += 64, count -= 64) {
    x0 = _mm_xor_si128(fold(x0, fold512), load(bytes, reversal));
    x1 = _mm_xor_si128(fold(x1, fold512), load(bytes + 16, reversal));
    x2 = _mm_xor_si128(fold(x2, fold512), load(bytes + 32, reversal));
    x3 = _mm_xor_si128(fold(x3, fold512), load(bytes + 48, reversal));
  }
  // x0 stands 384 bits before the end of what was read, x1 256, x2 128.
  x0 = _mm_xor_si128(_mm_xor_si128(fold(x0, constants(kFold384)), fold(x1, constants(kFold256))),
                     _mm_xor_si128(fold(x2, constants(kFold128)), x3));
  return finish(x0, bytes, count);
}

namespace {

// The 256-bit versions of the helpers above: two 16-byte lanes side by side.
MARROWGATE_TARGET_VPCLMUL256 inline __m256i constants256(FoldConstants fold) {
  const auto high = static_cast<long long>(fold.high);
  const auto low = static_cast<long long>(fold.low);
  return _mm256_set_epi64x(high, low, high, low);
}

// byteReversal() in both lanes.
MARROWGATE_TARGET_VPCLMUL256 inline __m256i byteReversal256() {
  constexpr long long kHigh = 0x0001020304050607;
  constexpr long long kLow = 0x08090A0B0C0D0E0F;
  return _mm256_set_epi64x(kHigh, kLow, kHigh, kLow);
}

MARROWGATE_TARGET_VPCLMUL256 inline __m256i load256(const uint8_t* bytes, __m256i reversal) {
  return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)), reversal);
}

// fold(value) ^ next, lane by lane.
MARROWGATE_TARGET_VPCLMUL256 inline __m256i foldAdd256(__m256i value, __m256i multipliers,
                                                       __m256i next) {
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(value, multipliers, 0x11),
                                           _mm256_clmulepi64_epi128(value, multipliers, 0x00)),
                          next);
}

}  // namespace

bool vpclmul256Supported() {
  return pclmulSupported() && __builtin_cpu_supports("vpclmulqdq") &&
         __builtin_cpu_supports("avx2");
}

MARROWGATE_TARGET_VPCLMUL256 uint32_t extendVpclmul256(uint32_t crc, const uint8_t* bytes,
                                                       size_t count) {
  if (count < 128) return extendPclmul(crc, bytes, count);
  const __m256i reversal = byteReversal256();
  __m256i y0 =
      _mm256_xor_si256(load256(bytes, reversal),
                       _mm256_zextsi128_si256(_mm_set_epi32(static_cast<int>(crc), 0, 0, 0)));
  __m256i y1 = load256(bytes + 32, reversal);
  __m256i y2 = load256(bytes + 64, reversal);
  __m256i y3 = load256(bytes + 96, reversal);
  bytes += 128;
  count -= 128;
  const __m256i fold1024 = constants256(kFold1024);
  for (; count >= 128; bytes += 128, count -= 128) {
    y0 = foldAdd256(y0, fold1024, load256(bytes, reversal));
    y1 = foldAdd256(y1, fold1024, load256(bytes + 32, reversal));
    y2 = foldAdd256(y2, fold1024, load256(bytes + 64, reversal));
    y3 = foldAdd256(y3, fold1024, load256(bytes + 96, reversal));
  }
  const __m256i fold256 = constants256(kFold256);
  y0 = foldAdd256(y0, constants256(kFold768),
                  foldAdd256(y1, constants256(kFold512), foldAdd256(y2, fold256, y3)));
  for (; count >= 32; bytes += 32, count -= 32) {
    y0 = foldAdd256(y0, fold256, load256(bytes, reversal));
  }
  // The low lane stands 128 bits before the end of what was read.
  const __m128i x0 = _mm_xor_si128(fold(_mm256_castsi256_si128(y0), constants(kFold128)),
                                   _mm256_extracti128_si256(y0, 1));
  return finish(x0, bytes, count);
}

namespace {

// The 512-bit versions of the helpers above: four 16-byte lanes side by side.
MARROWGATE_TARGET_VPCLMUL inline __m512i wideConstants(FoldConstants fold) {
  const auto high = static_cast<long long>(fold.high);
  const auto low = static_cast<long long>(fold.low);
  return _mm512_set4_epi64(high, low, high, low);
}

// byteReversal() in every lane.
MARROWGATE_TARGET_VPCLMUL inline __m512i wideByteReversal() {
  constexpr long long kHigh = 0x0001020304050607;
  constexpr long long kLow = 0x08090A0B0C0D0E0F;
  return _mm512_set4_epi64(kHigh, kLow, kHigh, kLow);
}

MARROWGATE_TARGET_VPCLMUL inline __m512i wideLoad(const uint8_t* bytes, __m512i reversal) {
  return _mm512_shuffle_epi8(_mm512_loadu_si512(bytes), reversal);
}

// fold(value) ^ next, lane by lane.
MARROWGATE_TARGET_VPCLMUL inline __m512i wideFoldAdd(__m512i value, __m512i multipliers,
                                                     __m512i next) {
  // 0x96 is the truth table of a ^ b ^ c.
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(value, multipliers, 0x11),
                                   _mm512_clmulepi64_epi128(value, multipliers, 0x00), next, 0x96);
}

// Lane `index` of `value`. GCC 12's cast and extract intrinsics would warn of
// a value they leave undefined on purpose; a shuffle of the two 64-bit
// halves says the same without one.
#define MARROWGATE_LANE(value, index) \
  static_cast<__m128i>(__builtin_shufflevector(value, value, 2 * (index), 2 * (index) + 1))

}  // namespace

bool vpclmulSupported() {
  return pclmulSupported() && __builtin_cpu_supports("vpclmulqdq") &&
         __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

MARROWGATE_TARGET_VPCLMUL uint32_t extendVpclmul(uint32_t crc, const uint8_t* bytes, size_t count) {
  // Short of a whole 256-byte block, the 256-bit folding, on the same CPU:
  // a page of a 200-byte payload takes it two thirds of the time the
  // 128-bit folding does.
  if (count < 256) return extendVpclmul256(crc, bytes, count);
  const __m512i reversal = wideByteReversal();
  __m512i z0 =
      _mm512_xor_si512(wideLoad(bytes, reversal),
                       _mm512_zextsi128_si512(_mm_set_epi32(static_cast<int>(crc), 0, 0, 0)));
  __m512i z1 = wideLoad(bytes + 64, reversal);
  __m512i z2 = wideLoad(bytes + 128, reversal);
  __m512i z3 = wideLoad(bytes + 192, reversal);
  bytes += 256;
  count -= 256;
  const __m512i fold2048 = wideConstants(kFold2048);
  for (; count >= 256; bytes += 256, count -= 256) {
    z0 = wideFoldAdd(z0, fold2048, wideLoad(bytes, reversal));
    z1 = wideFoldAdd(z1, fold2048, wideLoad(bytes + 64, reversal));
    z2 = wideFoldAdd(z2, fold2048, wideLoad(bytes + 128, reversal));
    z3 = wideFoldAdd(z3, fold2048, wideLoad(bytes + 192, reversal));
  }
  const __m512i fold512 = wideConstants(kFold512);
  z0 = wideFoldAdd(z0, wideConstants(kFold1536),
                   wideFoldAdd(z1, wideConstants(kFold1024), wideFoldAdd(z2, fold512, z3)));
  for (; count >= 64; bytes += 64, count -= 64) {
    z0 = wideFoldAdd(z0, fold512, wideLoad(bytes, reversal));
  }
  // The four lanes stand 384, 256, 128 and 0 bits before the end of what was
  // read. They are taken out of the register rather than stored through the
  // stack: on Windows GCC keeps the stack 16-byte aligned only, yet would
  // store to it with instructions that need 64.
  const __m128i x0 = _mm_xor_si128(
      _mm_xor_si128(fold(MARROWGATE_LANE(z0, 0), constants(kFold384)),
                    fold(MARROWGATE_LANE(z0, 1), constants(kFold256))),
      _mm_xor_si128(fold(MARROWGATE_LANE(z0, 2), constants(kFold128)), MARROWGATE_LANE(z0, 3)));
  return finish(x0, bytes, count);
}

}  // namespace marrowgate::crc32_internal

#endif  // MARROWGATE_CRC32_X86
