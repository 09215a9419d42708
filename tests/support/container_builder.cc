/*
 * Encodes records, filler words and codec headers into byte strings without checking that they
 * make sense, so that tests can build faulty input as easily as good input. stream() goes through
 * pages(), which makes each page with streamPage() and appends it with add(). Appending calls
 * return the builder, so a fixture can be written as one chain.
 */
#include "support/container_builder.h"

#include "container/record_header.h"
#include "util/coding.h"

namespace marrowgate::test {

namespace {

// `bytes` with little-endian `value` of `width` bytes written at `offset`,
// grown to fit; bytes past the fourth are 0.
std::string put(std::string bytes, size_t offset, uint32_t value, size_t width) {
  if (bytes.size() < offset + width) bytes.resize(offset + width, '\0');
  for (size_t i = 0; i < width; ++i) {
    // Shifting a 32-bit value by 32 or more is undefined, hence the limit of four; wider fields,
    // such as the 14 zero bytes in vorbisHeader(), rely on it.
    bytes[offset + i] = i < 4 ? static_cast<char>(value >> (8 * i)) : '\0';
  }
  return bytes;
}

}  // namespace

Record bankPage(size_t stream, uint32_t sequence, uint32_t pages) {
  // Ids fit 16 bits up to stream 8191, which gets 65528.
  Record record = streamPage(static_cast<uint16_t>(8 * stream), sequence, pages);
  record.payload.resize(sequence % 4);
  return record;
}

std::string vorbisHeader(uint8_t channels, uint32_t rate) {
  // The escape ends before the `v`, which is no hex digit, so the string is one byte 1 and six
  // letters.
  std::string bytes = put(std::string("\x01vorbis", 7), 7, 0, 4);  // version
  bytes = put(bytes, 11, channels, 1);
  bytes = put(bytes, 12, rate, 4);
  return put(bytes, 16, 0, 14);  // bitrates, block sizes, framing
}

std::string opusHeader(uint8_t channels, uint16_t preSkip, uint32_t inputRate) {
  std::string bytes = put("OpusHead", 8, 1, 1);
  bytes = put(bytes, 9, channels, 1);
  bytes = put(bytes, 10, preSkip, 2);
  bytes = put(bytes, 12, inputRate, 4);
  return put(bytes, 16, 0, 3);  // output gain, mapping family
}

Record streamPage(uint16_t streamId, uint32_t sequenceNumber, uint32_t pageCount) {
  Record record;
  record.tagWord = streamId;
  record.firstFlag = sequenceNumber == 0 ? 1 : 0;
  // Comparing this way round avoids subtracting from a `pageCount` of 0.
  record.lastFlag = sequenceNumber + 1 == pageCount ? 1 : 0;
  record.granule = sequenceNumber * 960;
  record.sequenceNumber = sequenceNumber;
  // Lengths vary so that lacing with several segments shows up too.
  size_t length = (sequenceNumber * 97 + streamId) % 600;
  for (size_t i = 0; i < length; ++i) {
    record.payload.push_back(static_cast<char>(streamId + sequenceNumber * 7 + i));
  }
  return record;
}

ContainerBuilder& ContainerBuilder::add(const Record& record) {
  RecordHeader header;
  header.streamId = static_cast<uint16_t>(record.tagWord & 0xFFF8);
  // The payload is appended whole whatever length is declared here, so an override makes the
  // header disagree with the bytes that follow.
  header.payloadLength =
      record.payloadLength.value_or(static_cast<uint32_t>(record.payload.size()));
  header.firstFlag = record.firstFlag;
  header.lastFlag = record.lastFlag;
  header.granule = record.granule;
  header.sequenceNumber = record.sequenceNumber;
  RecordHeaderWords words;
  words.word0 = record.word0;
  // The three bits masked out of the stream id are kept, so the tag word is passed on in full.
  words.tagLowBits = static_cast<uint16_t>(record.tagWord & 0x7);
  words.word20 = record.word20;
  words.word28 = record.word28;
  uint8_t bytes[kRecordHeaderBytes];
  encodeRecordHeader(bytes, header, words);
  bytes_.append(reinterpret_cast<const char*>(bytes), sizeof(bytes));
  bytes_ += record.payload;
  return *this;
}

ContainerBuilder& ContainerBuilder::stream(uint16_t streamId, uint32_t pageCount) {
  return pages(streamId, 0, pageCount, pageCount);
}

// `pageCount` decides just the last flag: pages 0 to 15 of 20 end without one, leaving the stream
// open for more.
ContainerBuilder& ContainerBuilder::pages(uint16_t streamId, uint32_t first, uint32_t last,
                                          uint32_t pageCount) {
  for (uint32_t sequence = first; sequence < last; ++sequence) {
    add(streamPage(streamId, sequence, pageCount));
  }
  return *this;
}

ContainerBuilder& ContainerBuilder::filler(uint16_t word0, uint16_t tagWord) {
  uint8_t bytes[kFillerWordBytes];
  encodeFixed16(bytes, word0);
  encodeFixed16(bytes + kTagWordOffset, tagWord);
  bytes_.append(reinterpret_cast<const char*>(bytes), sizeof(bytes));
  return *this;
}

ContainerBuilder& ContainerBuilder::raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

// `count` must not exceed the current size, because the unsigned subtraction would wrap and
// resize() would throw.
ContainerBuilder& ContainerBuilder::cut(size_t count) {
  bytes_.resize(bytes_.size() - count);
  return *this;
}

}  // namespace marrowgate::test
