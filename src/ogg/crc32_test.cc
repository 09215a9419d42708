#include "ogg/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ogg/crc32_internal.h"

namespace marrowgate {
namespace crc32_internal {

void PrintTo(const Implementation& implementation, std::ostream* out) {
  *out << implementation.name;
}

}  // namespace crc32_internal

namespace {

using crc32_internal::Implementation;

std::string bytesOf(std::initializer_list<uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Byte i is (31 i + 7) mod 256: every byte value, in no simple order.
std::string pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
  return bytes;
}

struct Vector {
  const char* name;
  std::string bytes;
  uint32_t crc;
};

// CRC-32/CKSUM shares the polynomial, the zero initial value and the bit
// order but ends with an XOR of 0xFFFFFFFF: its catalogued check value for
// "123456789", 0x765E7680, is 0x89A1897F without that XOR. The page is a
// first page holding "abc" with its CRC field zeroed. The pattern values come
// from a bit-at-a-time division written apart from this program; their
// lengths sit on both sides of each block size the implementations use.
const std::vector<Vector>& knownVectors() {
  static const std::vector<Vector> vectors = {
      {"empty", "", 0},
      {"check", "123456789", 0x89A1897F},
      {"one", bytesOf({0x01}), 0x04C11DB7},  // the polynomial itself
      {"page", bytesOf({0x4F, 0x67, 0x67, 0x53, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x61, 0x62, 0x63}),
       0x15F6DD92},
      {"ones64", std::string(64, '\xFF'), 0x3127375E},
      {"pattern15", pattern(15), 0x71CCC8B0},
      {"pattern16", pattern(16), 0x1F2E1601},
      {"pattern17", pattern(17), 0xCDB7CAC1},
      {"pattern63", pattern(63), 0x198D3DB6},
      {"pattern64", pattern(64), 0x34C226C9},
      {"pattern65", pattern(65), 0x46DD12D0},
      {"pattern255", pattern(255), 0x96E6C005},
      {"pattern256", pattern(256), 0x3AFAB8ED},
      {"pattern257", pattern(257), 0x1F470643},
      {"pattern4096", pattern(4096), 0x13432AC1},
      {"pattern65832", pattern(65832), 0x2F17A544},
  };
  return vectors;
}

const uint8_t* data(const std::string& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

TEST(OggCrc32Test, KnownVectors) {
  for (const Vector& vector : knownVectors()) {
    EXPECT_EQ(oggCrc32(data(vector.bytes), vector.bytes.size()), vector.crc) << vector.name;
  }
}

class Crc32ImplementationTest : public ::testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override {
    if (!GetParam().supported()) GTEST_SKIP() << "this CPU cannot run " << GetParam().name;
  }
  uint32_t extend(uint32_t crc, const uint8_t* bytes, size_t count) {
    return GetParam().extend(crc, bytes, count);
  }
};

TEST_P(Crc32ImplementationTest, KnownVectors) {
  for (const Vector& vector : knownVectors()) {
    EXPECT_EQ(extend(0, data(vector.bytes), vector.bytes.size()), vector.crc) << vector.name;
  }
}

// Any split of the input gives the same CRC when the second part extends the
// first, and appending a message's CRC, most significant byte first, makes
// the CRC of the whole 0.
TEST_P(Crc32ImplementationTest, ExtendsAndChecksItself) {
  for (const Vector& vector : knownVectors()) {
    const std::string& bytes = vector.bytes;
    for (size_t split : {size_t{0}, bytes.size() / 3, bytes.size()}) {
      uint32_t first = extend(0, data(bytes), split);
      EXPECT_EQ(extend(first, data(bytes) + split, bytes.size() - split), vector.crc)
          << vector.name << " split at " << split;
    }
    const uint8_t crcBytes[] = {
        static_cast<uint8_t>(vector.crc >> 24), static_cast<uint8_t>(vector.crc >> 16),
        static_cast<uint8_t>(vector.crc >> 8), static_cast<uint8_t>(vector.crc)};
    EXPECT_EQ(extend(vector.crc, crcBytes, 4), 0u) << vector.name;
  }
}

// Against the byte-at-a-time table: every length up to 300 from a random
// starting CRC, then random lengths up to 70,000 starting at every offset of
// a 64-byte aligned buffer.
TEST_P(Crc32ImplementationTest, MatchesBytewiseOnRandomData) {
  if (GetParam().extend == crc32_internal::extendBytewise) GTEST_SKIP() << "the reference itself";
  std::mt19937_64 random(20240601);
  std::vector<uint8_t> buffer(64 + 70000);
  for (uint8_t& byte : buffer) byte = static_cast<uint8_t>(random());
  // Over-aligned so that offset k really is k bytes past a 64-byte boundary.
  alignas(64) static uint8_t aligned[64 + 70000];
  std::copy(buffer.begin(), buffer.end(), aligned);

  for (size_t length = 0; length <= 300; ++length) {
    uint32_t start = static_cast<uint32_t>(random());
    EXPECT_EQ(extend(start, aligned + 1, length),
              crc32_internal::extendBytewise(start, aligned + 1, length))
        << "length " << length;
  }
  std::uniform_int_distribution<size_t> lengths(0, 70000);
  for (size_t offset = 0; offset < 64; ++offset) {
    for (int round = 0; round < 3; ++round) {
      size_t length = lengths(random);
      EXPECT_EQ(extend(0, aligned + offset, length),
                crc32_internal::extendBytewise(0, aligned + offset, length))
          << "offset " << offset << " length " << length;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllImplementations, Crc32ImplementationTest,
                         ::testing::ValuesIn(crc32_internal::implementations().begin(),
                                             crc32_internal::implementations().end()),
                         [](const ::testing::TestParamInfo<Implementation>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace marrowgate
