// The VPCLMULQDQ CRC paths on CPUs without VPCLMULQDQ. Each VPCLMULQDQ is, by
// its definition, one PCLMULQDQ per 128-bit lane; this test builds
// crc32_pclmul.cc with the two wide intrinsics standing for exactly that, so
// the folding around them (lane layout, constants, the steps between block
// sizes) is checked against the byte-at-a-time reference wherever PCLMULQDQ
// and the vector width exist. crc32_test.cc tests the real instructions where
// the CPU has them.

#include <gtest/gtest.h>
#include <immintrin.h>

#include <random>
#include <vector>

#define MARROWGATE_MODEL_TARGET __attribute__((target("pclmul,avx2,avx512f")))

template <int kSelect>
MARROWGATE_MODEL_TARGET __m256i modelClmul256(__m256i a, __m256i b) {
  alignas(32) __m128i x[2], y[2], product[2];
  _mm256_store_si256(reinterpret_cast<__m256i*>(x), a);
  _mm256_store_si256(reinterpret_cast<__m256i*>(y), b);
  for (int lane = 0; lane < 2; ++lane)
    product[lane] = _mm_clmulepi64_si128(x[lane], y[lane], kSelect);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(product));
}

template <int kSelect>
MARROWGATE_MODEL_TARGET __m512i modelClmul512(__m512i a, __m512i b) {
  alignas(64) __m128i x[4], y[4], product[4];
  _mm512_store_si512(x, a);
  _mm512_store_si512(y, b);
  for (int lane = 0; lane < 4; ++lane)
    product[lane] = _mm_clmulepi64_si128(x[lane], y[lane], kSelect);
  return _mm512_load_si512(product);
}

#define _mm256_clmulepi64_epi128(a, b, select) modelClmul256<select>(a, b)
#define _mm512_clmulepi64_epi128(a, b, select) modelClmul512<select>(a, b)

#include "ogg/crc32_pclmul.cc"

namespace marrowgate::crc32_internal {
namespace {

struct WidePath {
  const char* name;
  ExtendFunction extend;
  bool supported;  // whether the CPU has what the model needs besides VPCLMULQDQ
};

// Every length up to 1,100 (each tail after every number of whole blocks of
// either path) and random lengths up to 70,000, at every offset of a 64-byte
// block, from random starting CRCs.
TEST(Crc32VpclmulModelTest, MatchesBytewise) {
  const bool pclmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  const WidePath paths[] = {
      {"256-bit", extendVpclmul256, pclmul && __builtin_cpu_supports("avx2")},
      {"512-bit", extendVpclmul,
       pclmul && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")},
  };
  std::mt19937_64 random(20261215);
  std::vector<uint8_t> bytes(64 + 70000);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  std::uniform_int_distribution<size_t> lengths(0, 70000);

  bool anySupported = false;
  for (const WidePath& path : paths) {
    if (!path.supported) continue;
    anySupported = true;
    SCOPED_TRACE(path.name);
    for (size_t length = 0; length <= 1100; ++length) {
      const uint32_t start = static_cast<uint32_t>(random());
      ASSERT_EQ(path.extend(start, bytes.data() + 1, length),
                extendBytewise(start, bytes.data() + 1, length))
          << "length " << length;
    }
    for (size_t offset = 0; offset < 64; ++offset) {
      const size_t length = lengths(random);
      ASSERT_EQ(path.extend(0, bytes.data() + offset, length),
                extendBytewise(0, bytes.data() + offset, length))
          << "offset " << offset << " length " << length;
    }
  }
  if (!anySupported) GTEST_SKIP() << "this CPU lacks PCLMULQDQ or AVX2";
}

}  // namespace
}  // namespace marrowgate::crc32_internal
