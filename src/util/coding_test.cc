#include "util/coding.h"

#include <gtest/gtest.h>

namespace marrowgate {
namespace {

TEST(CodingTest, DecodesLeastSignificantByteFirst) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF};
  EXPECT_EQ(decodeFixed16(bytes), 0x0201);
  EXPECT_EQ(decodeFixed32(bytes), 0x04030201u);
  EXPECT_EQ(decodeFixed32(bytes + 1), 0xFF040302u);  // any alignment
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
