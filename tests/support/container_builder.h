// Builds media stream containers for tests, record by record, so that each
// fixture reads like its description.

#ifndef MARROWGATE_TESTS_SUPPORT_CONTAINER_BUILDER_H_
#define MARROWGATE_TESTS_SUPPORT_CONTAINER_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace marrowgate::test {

struct Record {
  uint16_t tagWord = 0x10;
  uint32_t firstFlag = 0;
  uint32_t lastFlag = 0;
  uint32_t granule = 0;
  uint32_t sequenceNumber = 0;
  std::string payload;
  uint16_t word0 = 0;
  uint32_t word20 = 0;
  uint32_t word28 = 0;
  // Written instead of payload.size() when set.
  std::optional<uint32_t> payloadLength;
};

// Page `sequenceNumber` of a well-formed stream of `pageCount` pages with
// stream id `streamId`: first flag on page 0 only, last flag on the last
// page only, and a payload that differs from page to page and stream to stream.
Record streamPage(uint16_t streamId, uint32_t sequenceNumber, uint32_t pageCount);

// Page `sequence` of stream `stream` (from 1, with id 8 * `stream`) of a bank
// of streams of `pages` pages each, with a payload of 0-3 bytes.
Record bankPage(size_t stream, uint32_t sequence, uint32_t pages);

// Identification headers, the first packet of a stream, laid out field by
// field as each codec defines them: Vorbis's of 30 bytes, Opus's of 19.
std::string vorbisHeader(uint8_t channels, uint32_t rate);
std::string opusHeader(uint8_t channels, uint16_t preSkip = 0, uint32_t inputRate = 48000);

class ContainerBuilder {
 public:
  ContainerBuilder& add(const Record& record);
  // Every page of a well-formed stream, in order.
  ContainerBuilder& stream(uint16_t streamId, uint32_t pageCount);
  // Pages [first, last) of a well-formed stream of `pageCount` pages.
  ContainerBuilder& pages(uint16_t streamId, uint32_t first, uint32_t last, uint32_t pageCount);
  // A 4-byte filler word; its tag word must have stream id 0.
  ContainerBuilder& filler(uint16_t word0 = 0, uint16_t tagWord = 0);
  ContainerBuilder& raw(const std::string& bytes);
  // Drops the last `count` bytes.
  ContainerBuilder& cut(size_t count);

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_CONTAINER_BUILDER_H_
