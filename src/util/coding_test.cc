/*
 * Checks the 16-bit and 32-bit encoders and decoders against byte arrays written out by hand, then
 * against each other. The literal arrays are needed because a round trip alone would also pass if
 * both directions shared the same wrong byte order.
 */
#include "util/coding.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace marrowgate {
namespace {

TEST(CodingTest, DecodesLeastSignificantByteFirst) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF};
  EXPECT_EQ(decodeFixed16(bytes), 0x0201);
  EXPECT_EQ(decodeFixed32(bytes), 0x04030201u);
  EXPECT_EQ(decodeFixed32(bytes + 1), 0xFF040302u);  // any alignment
}

TEST(CodingTest, EncodesLeastSignificantByteFirst) {
  uint8_t bytes[7] = {};
  encodeFixed16(bytes + 1, 0xA1B2);  // any alignment
  encodeFixed32(bytes + 3, 0x0C0D0E0Fu);
  // Byte 0 must stay zero: 0xA1B2 stored at offset 1 fills bytes 1 and 2, 0xB2 first.
  const uint8_t expected[7] = {0x00, 0xB2, 0xA1, 0x0F, 0x0E, 0x0D, 0x0C};
  EXPECT_TRUE(std::equal(bytes, bytes + 7, expected));
  for (uint16_t value : {0, 1, 0x00FF, 0x0100, 0x7FFF, 0xFFF8, 0xFFFF}) {
    encodeFixed16(bytes, value);
    EXPECT_EQ(decodeFixed16(bytes), value);
  }
}

TEST(CodingTest, EncodeRoundTrips) {
  for (uint32_t value : {0u, 1u, 0x15F6DD92u, 0x80000000u, 0xFFFFFFFFu}) {
    uint8_t bytes[5] = {};
    encodeFixed32(bytes + 1, value);
    EXPECT_EQ(bytes[1], value & 0xFF);
    EXPECT_EQ(bytes[4], value >> 24);
    EXPECT_EQ(decodeFixed32(bytes + 1), value);
  }
}

}  // namespace
}  // namespace marrowgate
