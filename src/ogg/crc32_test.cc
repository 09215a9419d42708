#include "ogg/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace marrowgate {
namespace {

uint32_t crcOf(const std::string& text) {
  return oggCrc32(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// CRC-32/CKSUM shares the polynomial, the zero initial value and the bit
// order but ends with an XOR of 0xFFFFFFFF: its catalogued check value for
// "123456789", 0x765E7680, is 0x89A1897F without that XOR.
TEST(OggCrc32Test, KnownVectors) {
  EXPECT_EQ(crcOf(""), 0u);
  EXPECT_EQ(crcOf("123456789"), 0x89A1897Fu);
  EXPECT_EQ(crcOf(std::string(1, '\x01')), 0x04C11DB7u);  // the polynomial itself
  const uint8_t page[] = {0x4F, 0x67, 0x67, 0x53, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x61, 0x62, 0x63};
  EXPECT_EQ(oggCrc32(page, sizeof(page)), 0x15F6DD92u);
}

}  // namespace
}  // namespace marrowgate
