/*
 * Checks page building against fixed bytes, against libogg and against itself. The build helper
 * makes pages through buildPage, and the tests compare its result with literal offsets and values,
 * so a wrong layout constant in the header cannot hide. The other two builders, sealPage and
 * buildPageHeader, are then held to the same bytes as buildPage. The last test turns to reading,
 * with pages that are followed by more bytes, cut short or altered.
 */
#include "ogg/page_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ogg/crc32.h"
#include "support/ogg_check.h"
#include "util/coding.h"

namespace marrowgate {
namespace {

std::vector<uint8_t> build(const std::string& payload, const PageFields& fields) {
  // buildPage needs room for the largest page whatever the payload, so the buffer starts at that
  // size and is cut to the returned length.
  std::vector<uint8_t> page(kMaxPageBytes);
  size_t length = buildPage(page.data(), reinterpret_cast<const uint8_t*>(payload.data()),
                            static_cast<uint32_t>(payload.size()), fields);
  page.resize(length);
  return page;
}

std::string asString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(PageBuilderTest, WorkedExampleByteForByte) {
  PageFields fields;
  fields.firstFlag = 1;
  // The CRC 0x15F6DD92 stands least significant byte first, as 92 DD F6 15, followed by one lacing
  // value, 3, and "abc".
  const std::vector<uint8_t> expected = {0x4F, 0x67, 0x67, 0x53, 0x00, 0x02, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x92, 0xDD,
                                         0xF6, 0x15, 0x01, 0x03, 0x61, 0x62, 0x63};
  EXPECT_EQ(build("abc", fields), expected);
}

struct LacingCase {
  uint32_t payloadLength;
  size_t fullSegments;  // lacing values of 255 before the last one
  uint8_t lastLacingValue;
};

void PrintTo(const LacingCase& c, std::ostream* out) { *out << c.payloadLength << " bytes"; }

class LacingTest : public ::testing::TestWithParam<LacingCase> {};

TEST_P(LacingTest, LacesOneCompletePacket) {
  const LacingCase& c = GetParam();
  std::string payload(c.payloadLength, 'x');
  // Byte i is 31 i mod 256, a cycle of 256 bytes, so data displaced by one 255-byte segment would
  // not compare equal.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31);
  std::vector<uint8_t> page = build(payload, PageFields{});

  const size_t lacing = c.fullSegments + 1;
  // The offsets 26 and 27 are written out rather than taken from the constants under test. The
  // size is asserted first because the lines below index into the page.
  ASSERT_EQ(page.size(), 27 + lacing + c.payloadLength);
  EXPECT_EQ(page[26], lacing);
  for (size_t i = 0; i < c.fullSegments; ++i) EXPECT_EQ(page[27 + i], 255) << i;
  EXPECT_EQ(page[27 + c.fullSegments], c.lastLacingValue);
  EXPECT_EQ(std::string(page.begin() + 27 + lacing, page.end()), payload);

  // libogg agrees: valid CRC, one whole packet, the same bytes.
  test::ParsedOgg parsed = test::parseOgg(asString(page));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.pages.size(), 1u);
  EXPECT_EQ(parsed.pages[0].packet, payload);
}

// The lengths sit around the multiples of 255, where a further lacing value appears: 254 laces as
// 254, 255 as 255, 0 and 256 as 255, 1. The largest, 65024, is 254 * 255 + 254 and takes 255
// values.
INSTANTIATE_TEST_SUITE_P(PayloadLengths, LacingTest,
                         ::testing::Values(LacingCase{0, 0, 0}, LacingCase{1, 0, 1},
                                           LacingCase{254, 0, 254}, LacingCase{255, 1, 0},
                                           LacingCase{256, 1, 1}, LacingCase{510, 2, 0},
                                           LacingCase{65024, 254, 254}),
                         [](const ::testing::TestParamInfo<LacingCase>& info) {
                           return "Length" + std::to_string(info.param.payloadLength);
                         });

TEST(PageBuilderTest, LargestPayloadFillsAllLacingValues) {
  EXPECT_EQ(lacingCount(kMaxPayloadBytes), kMaxLacingValues);
  // 27 header bytes, 255 lacing values and 65024 payload bytes make 65306. kMaxPageBytes is one
  // more, as it counts the last lacing value as a full 255 too.
  EXPECT_EQ(payloadOffset(kMaxPayloadBytes) + kMaxPayloadBytes, 65306u);
  EXPECT_LE(65306u, kMaxPageBytes);
}

TEST(PageBuilderTest, HeaderTypeFromFlags) {
  struct {
    uint32_t firstFlag, lastFlag;
    // The 7s show that a flag is tested for being nonzero, not copied: its other bits must not
    // reach the header type.
    uint8_t headerType;
  } cases[] = {{0, 0, 0x00}, {1, 0, 0x02}, {0, 1, 0x04}, {1, 1, 0x06}, {7, 0, 0x02}, {0, 7, 0x04}};
  for (const auto& c : cases) {
    PageFields fields;
    fields.firstFlag = c.firstFlag;
    fields.lastFlag = c.lastFlag;
    EXPECT_EQ(build("", fields)[5], c.headerType) << c.firstFlag << "," << c.lastFlag;
  }
}

TEST(PageBuilderTest, GranulePositionIsSixtyFourBitsLittleEndian) {
  struct {
    // 0xFFFFFFFE is positive in 64 bits but negative as a signed 32-bit number, so its four upper
    // bytes would come out as FF if the value were narrowed and sign-extended on the way. The last
    // case has eight different bytes, which fixes their order.
    int64_t granulePosition;
    std::vector<uint8_t> field;
  } cases[] = {
      {-1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0xFFFFFFFE, {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
      {0x0102030405060708, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
  };
  for (const auto& c : cases) {
    PageFields fields;
    fields.granulePosition = c.granulePosition;
    std::vector<uint8_t> page = build("a", fields);
    EXPECT_EQ(std::vector<uint8_t>(page.begin() + 6, page.begin() + 14), c.field)
        << c.granulePosition;
  }
}

TEST(PageBuilderTest, FixedFieldsAndStoredCrc) {
  PageFields fields;
  fields.pageSequence = 0xA1B2C3D4;
  fields.lastFlag = 1;
  std::vector<uint8_t> page = build(std::string(300, 'q'), fields);
  // The explicit count of 5 keeps the zero version byte in the expected string, which would
  // otherwise end at it.
  EXPECT_EQ(std::string(page.begin(), page.begin() + 5), std::string("OggS\0", 5));
  EXPECT_EQ(decodeFixed32(&page[14]), 1u);  // serial number
  EXPECT_EQ(decodeFixed32(&page[18]), 0xA1B2C3D4u);

  uint32_t stored = decodeFixed32(&page[22]);
  // The CRC was computed with its own field 0, so the field must be cleared before the page is
  // summed again.
  encodeFixed32(&page[22], 0);
  EXPECT_EQ(oggCrc32(page.data(), page.size()), stored);
}

TEST(PageBuilderTest, SealPageBuildsAroundAPayloadInPlace) {
  // The 0xEE filling shows up in the comparison if sealPage leaves a header byte unwritten,
  // including those whose value should be 0.
  std::vector<uint8_t> page(kMaxPageBytes, 0xEE);
  std::memcpy(&page[payloadOffset(3)], "abc", 3);
  PageFields fields;
  fields.firstFlag = 1;
  page.resize(sealPage(page.data(), 3, fields));
  EXPECT_EQ(page, build("abc", fields));
}

// A page whose payload stays where it is: its header, written apart, and the
// payload make exactly the page built in one piece, CRC included.
TEST(PageBuilderTest, HeaderForAPayloadElsewhereMakesTheSamePage) {
  PageFields fields;
  fields.lastFlag = 1;
  fields.granulePosition = 123456;
  fields.pageSequence = 77;
  for (uint32_t length : {0u, 1u, 254u, 255u, 16384u, kMaxPayloadBytes}) {
    std::string payload(length, '\0');
    // The i / 300 term shifts the 256-byte cycle of 7 i by one every 300 bytes, so distant parts
    // of a long payload differ.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 300);
    // Eight spare bytes follow the header; the first of them must still be 0xEE afterwards.
    std::vector<uint8_t> header(payloadOffset(length) + 8, 0xEE);
    const size_t headerLength = buildPageHeader(
        header.data(), reinterpret_cast<const uint8_t*>(payload.data()), length, fields);
    ASSERT_EQ(headerLength, payloadOffset(length)) << length;
    EXPECT_EQ(header[headerLength], 0xEE) << length;  // nothing written past it
    header.resize(headerLength);
    EXPECT_EQ(asString(header) + payload, asString(build(payload, fields))) << length;
  }
}

// Reading a page back finds its whole length and checks its CRC, and
// finds no page in bytes that hold less than one or a changed one.
TEST(PageBuilderTest, WholePagesAreFoundAndChecked) {
  PageFields fields;
  fields.firstFlag = 1;
  for (size_t length : {0, 3, 254, 255, 600}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> page = build(std::string(length, 'p'), fields);
    std::vector<uint8_t> more = page;
    more.insert(more.end(), {'O', 'g', 'g', 'S'});  // the start of another page
    // The length comes from the lacing values, so the four bytes after the page must not count.
    EXPECT_EQ(wholePageLength(more.data(), more.size()), page.size());
    // For length 0 this leaves 27 bytes: the fixed header is complete but its one lacing value is
    // not there.
    EXPECT_EQ(wholePageLength(page.data(), page.size() - 1), 0u);
    EXPECT_TRUE(hasGoodChecksum(page.data(), page.size()));
    // The last byte is payload, except for length 0, where it is the lacing value; the CRC covers
    // both, and a single changed bit always alters it.
    page[page.size() - 1] ^= 0x01;
    EXPECT_FALSE(hasGoodChecksum(page.data(), page.size()));
    page[0] = 'o';
    EXPECT_EQ(wholePageLength(page.data(), page.size()), 0u);
  }
}

}  // namespace
}  // namespace marrowgate
