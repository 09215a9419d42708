#include "support/container_builder.h"

#include "container/record_header.h"
#include "util/coding.h"

namespace marrowgate::test {

Record streamPage(uint16_t streamId, uint32_t sequenceNumber, uint32_t pageCount) {
  Record record;
  record.tagWord = streamId;
  record.firstFlag = sequenceNumber == 0 ? 1 : 0;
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
  header.payloadLength =
      record.payloadLength.value_or(static_cast<uint32_t>(record.payload.size()));
  header.firstFlag = record.firstFlag;
  header.lastFlag = record.lastFlag;
  header.granule = record.granule;
  header.sequenceNumber = record.sequenceNumber;
  RecordHeaderWords words;
  words.word0 = record.word0;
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

ContainerBuilder& ContainerBuilder::cut(size_t count) {
  bytes_.resize(bytes_.size() - count);
  return *this;
}

}  // namespace marrowgate::test
