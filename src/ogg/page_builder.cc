/*
 * Frames one packet as an Ogg page and recognises such pages when read back. Both ways of building
 * start with writeHeader, which leaves the CRC field 0; the CRC is taken over that state and then
 * stored over the zeros. buildPage places the payload and lets sealPage finish around it, while
 * buildPageHeader leaves the payload where it is and runs the CRC across the two pieces. A reader
 * calls wholePageLength first, since hasGoodChecksum relies on the length being that of a whole
 * page.
 */
#include "ogg/page_builder.h"

#include <cstring>

#include "ogg/crc32.h"
#include "util/coding.h"

namespace marrowgate {

namespace {

constexpr char kCapturePattern[4] = {'O', 'g', 'g', 'S'};
constexpr uint8_t kFirstPageFlag = 0x02;
constexpr uint8_t kLastPageFlag = 0x04;

// Writes the header and lacing values of a page of `payloadLength` bytes at
// `page`, with 0 for its CRC. Returns their length.
size_t writeHeader(uint8_t* page, uint32_t payloadLength, const PageFields& fields) {
  const size_t lacing = lacingCount(payloadLength);
  std::memcpy(page, kCapturePattern, 4);
  page[4] = 0;
  page[5] = static_cast<uint8_t>((fields.firstFlag != 0 ? kFirstPageFlag : 0) |
                                 (fields.lastFlag != 0 ? kLastPageFlag : 0));
  encodeFixed64(page + 6, static_cast<uint64_t>(fields.granulePosition));
  encodeFixed32(page + 14, kSerialNumber);
  encodeFixed32(page + 18, fields.pageSequence);
  encodeFixed32(page + kChecksumOffset, 0);
  // One byte holds the count, so payloadLength must not exceed kMaxPayloadBytes: 65025 bytes would
  // need 256 values and store 0 here.
  page[kSegmentCountOffset] = static_cast<uint8_t>(lacing);
  // Pages of under 255 bytes, common in speech and low-rate audio, have no 255s.
  if (lacing > 1) std::memset(page + kPageHeaderBytes, 255, lacing - 1);
  // The last value is below 255 and so ends the packet: 600 bytes lace as 255, 255, 90, and 255
  // bytes as 255, 0.
  page[kPageHeaderBytes + lacing - 1] = static_cast<uint8_t>(payloadLength % 255);
  return kPageHeaderBytes + lacing;
}

}  // namespace

size_t wholePageLength(const uint8_t* bytes, size_t count) {
  if (count < kPageHeaderBytes || std::memcmp(bytes, kCapturePattern, 4) != 0 || bytes[4] != 0) {
    return 0;
  }
  const size_t segments = bytes[kSegmentCountOffset];
  size_t length = kPageHeaderBytes + segments;
  // The lacing values must be present before the loop adds them up.
  if (count < length) return 0;
  for (size_t i = 0; i < segments; ++i) length += bytes[kPageHeaderBytes + i];
  return count < length ? 0 : length;
}

bool hasGoodChecksum(const uint8_t* page, size_t length) {
  const uint8_t zero[4] = {0, 0, 0, 0};
  uint32_t crc = oggCrc32(page, kChecksumOffset);
  // Four zeros stand in for the stored CRC, so the page itself stays untouched.
  crc = extendOggCrc32(crc, zero, 4);
  crc = extendOggCrc32(crc, page + kChecksumOffset + 4, length - kChecksumOffset - 4);
  return crc == decodeFixed32(page + kChecksumOffset);
}

size_t sealPage(uint8_t* page, uint32_t payloadLength, const PageFields& fields) {
  const size_t pageLength = writeHeader(page, payloadLength, fields) + payloadLength;
  encodeFixed32(page + kChecksumOffset, oggCrc32(page, pageLength));
  return pageLength;
}

size_t buildPageHeader(uint8_t* header, const uint8_t* payload, uint32_t payloadLength,
                       const PageFields& fields) {
  const size_t headerLength = writeHeader(header, payloadLength, fields);
  const uint32_t crc = oggCrc32(header, headerLength);
  encodeFixed32(header + kChecksumOffset, extendOggCrc32(crc, payload, payloadLength));
  return headerLength;
}

size_t buildPage(uint8_t* page, const uint8_t* payload, uint32_t payloadLength,
                 const PageFields& fields) {
  // The payload goes in first because sealPage's CRC reads it; an empty one may come with a null
  // pointer, which memcpy must not be given.
  if (payloadLength != 0) std::memcpy(page + payloadOffset(payloadLength), payload, payloadLength);
  return sealPage(page, payloadLength, fields);
}

}  // namespace marrowgate
