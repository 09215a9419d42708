#include "support/container_builder.h"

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
  put16(record.word0);
  put16(record.tagWord);
  put32(record.payloadLength.value_or(static_cast<uint32_t>(record.payload.size())));
  put32(record.firstFlag);
  put32(record.lastFlag);
  put32(record.granule);
  put32(record.word20);
  put32(record.sequenceNumber);
  put32(record.word28);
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
  put16(word0);
  put16(tagWord);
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

void ContainerBuilder::put16(uint16_t value) {
  bytes_.push_back(static_cast<char>(value & 0xFF));
  bytes_.push_back(static_cast<char>(value >> 8));
}

void ContainerBuilder::put32(uint32_t value) {
  put16(static_cast<uint16_t>(value & 0xFFFF));
  put16(static_cast<uint16_t>(value >> 16));
}

}  // namespace marrowgate::test
