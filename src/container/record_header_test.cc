#include "container/record_header.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "container/record_reader.h"

namespace marrowgate {
namespace {

// The bytes `header` and `words` encode to.
std::string encoded(const RecordHeader& header, const RecordHeaderWords& words = {}) {
  uint8_t bytes[kRecordHeaderBytes];
  encodeRecordHeader(bytes, header, words);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// What a RecordReader makes of `container`: the first header, its payload of
// `payloadLength` bytes, and the lines it printed.
struct ReadBack {
  RecordHeader header;
  std::string payload;
  std::string printed;
};

ReadBack readBack(const std::string& container, uint32_t payloadLength) {
  ReadBack result;
  std::FILE* input = std::tmpfile();
  std::FILE* consoleFile = std::tmpfile();
  EXPECT_NE(input, nullptr);
  EXPECT_NE(consoleFile, nullptr);
  std::fwrite(container.data(), 1, container.size(), input);
  std::rewind(input);
  {
    Console console(consoleFile);
    RecordReader reader(input, console);
    EXPECT_TRUE(reader.prime());
    EXPECT_TRUE(reader.readHeader(result.header));
    result.payload.resize(payloadLength);
    EXPECT_TRUE(
        reader.readPayload(payloadLength, reinterpret_cast<uint8_t*>(result.payload.data())));
    RecordHeader none;
    EXPECT_FALSE(reader.readHeader(none)) << "more than one record";
  }
  std::rewind(consoleFile);
  for (int c; (c = std::fgetc(consoleFile)) != EOF;) result.printed.push_back(static_cast<char>(c));
  std::fclose(input);
  std::fclose(consoleFile);
  return result;
}

// The record every description of the container starts from: stream 0x18,
// the first page, a 3-byte payload "abc".
TEST(RecordHeaderTest, EncodesTheWorkedExample) {
  RecordHeader header;
  header.streamId = 0x18;
  header.payloadLength = 3;
  header.firstFlag = 1;
  const std::string container = encoded(header) + "abc";
  const std::string expected = std::string("\x00\x00\x18\x00\x03\x00\x00\x00\x01\x00\x00\x00", 12) +
                               std::string(20, '\0') + "abc";
  EXPECT_EQ(container, expected);

  const ReadBack read = readBack(container, 3);
  EXPECT_EQ(read.header.streamId, 0x18);
  EXPECT_EQ(read.header.payloadLength, 3u);
  EXPECT_EQ(read.header.firstFlag, 1u);
  EXPECT_EQ(read.header.lastFlag, 0u);
  EXPECT_EQ(read.header.granule, 0u);
  EXPECT_EQ(read.header.sequenceNumber, 0u);
  EXPECT_EQ(read.payload, "abc");
  EXPECT_EQ(read.printed, "");
}

// Every field at its own offset, each value distinct in every byte, so that a
// field written at another's offset, or in the wrong byte order, shows. The
// offsets are the layout's own numbers, not the encoder's constants, so that
// two constants swapped show too.
TEST(RecordHeaderTest, EveryFieldAtItsOffset) {
  RecordHeader header;
  header.streamId = 0xABC8;
  header.payloadLength = 0x04030201;
  header.firstFlag = 0x14131211;
  header.lastFlag = 0x24232221;
  header.granule = 0x34333231;
  header.sequenceNumber = 0x54535251;
  RecordHeaderWords words;
  words.word0 = 0xF1F2;
  words.tagLowBits = 0x5;
  words.word20 = 0x44434241;
  words.word28 = 0x64636261;
  const std::string bytes = encoded(header, words);
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(decodeFixed16(at), 0xF1F2);
  EXPECT_EQ(decodeFixed16(at + 2), 0xABCD);
  EXPECT_EQ(decodeFixed32(at + 4), 0x04030201u);
  EXPECT_EQ(decodeFixed32(at + 8), 0x14131211u);
  EXPECT_EQ(decodeFixed32(at + 12), 0x24232221u);
  EXPECT_EQ(decodeFixed32(at + 16), 0x34333231u);
  EXPECT_EQ(decodeFixed32(at + 20), 0x44434241u);
  EXPECT_EQ(decodeFixed32(at + 24), 0x54535251u);
  EXPECT_EQ(decodeFixed32(at + 28), 0x64636261u);

  const RecordHeader decoded = decodeRecordHeader(at);
  EXPECT_EQ(decoded.streamId, 0xABC8);
  EXPECT_EQ(decoded.payloadLength, header.payloadLength);
  EXPECT_EQ(decoded.firstFlag, header.firstFlag);
  EXPECT_EQ(decoded.lastFlag, header.lastFlag);
  EXPECT_EQ(decoded.granule, header.granule);
  EXPECT_EQ(decoded.sequenceNumber, header.sequenceNumber);
}

// The ignored words change nothing the reader decodes; the uninterpreted ones
// are reported, as the extractor prints them.
TEST(RecordHeaderTest, IgnoredAndUninterpretedWordsRoundTrip) {
  RecordHeader header;
  header.streamId = 0x10;
  header.payloadLength = 2;
  header.lastFlag = 1;
  header.granule = 0xFFFFFFFF;
  header.sequenceNumber = 7;
  RecordHeaderWords words;
  words.word0 = 0xFFFF;
  words.tagLowBits = 0x7;
  words.word20 = 0xDEADBEEF;
  words.word28 = 0x1F40;
  const ReadBack read = readBack(encoded(header, words) + "xy", 2);
  EXPECT_EQ(read.header.streamId, 0x10);
  EXPECT_EQ(read.header.payloadLength, 2u);
  EXPECT_EQ(read.header.firstFlag, 0u);
  EXPECT_EQ(read.header.lastFlag, 1u);
  EXPECT_EQ(read.header.granule, 0xFFFFFFFFu);
  EXPECT_EQ(read.header.sequenceNumber, 7u);
  EXPECT_EQ(read.payload, "xy");
  EXPECT_EQ(read.printed, "head[20] = 0xdeadbeef\nhead[28] = 0x1f40\n");
}

// The container's 32-bit granule, its all-ones value meaning none, becomes
// an Ogg page's 64-bit granule position, where none is -1.
TEST(RecordHeaderTest, GranuleWidensToTheOggGranulePosition) {
  const struct {
    uint32_t granule;
    int64_t granulePosition;
  } cases[] = {{0xFFFFFFFF, -1}, {0xFFFFFFFE, 4294967294}, {0x80000000, 2147483648}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(oggGranulePosition(c.granule), c.granulePosition);
}

}  // namespace
}  // namespace marrowgate
