// Builds one Ogg page (RFC 3533) holding one complete packet. Layout, all
// multi-byte fields little-endian:
//
//   offset  bytes  field
//        0      4  capture pattern "OggS"
//        4      1  stream structure version, 0
//        5      1  header type: 0x02 first page, 0x04 last page (never 0x01)
//        6      8  granule position, -1 for none
//       14      4  bitstream serial number, always kSerialNumber
//       18      4  page sequence number
//       22      4  CRC-32 of the whole page, computed with this field 0
//       26      1  n, the number of lacing values
//       27      n  lacing values: 255 for each full 255 bytes of payload,
//                  then the remainder (0 when the length is a multiple of 255)
//   27 + n         payload
//
// A page can lace at most kMaxPayloadBytes as one complete packet.

#ifndef MARROWGATE_OGG_PAGE_BUILDER_H_
#define MARROWGATE_OGG_PAGE_BUILDER_H_

#include <cstddef>
#include <cstdint>

namespace marrowgate {

constexpr size_t kPageHeaderBytes = 27;
constexpr size_t kChecksumOffset = 22;
constexpr size_t kSegmentCountOffset = 26;
constexpr size_t kMaxLacingValues = 255;
constexpr uint32_t kMaxPayloadBytes = 65024;
constexpr size_t kMaxPageBytes = kPageHeaderBytes + kMaxLacingValues + 255 * 255;
constexpr uint32_t kSerialNumber = 1;

// The number of lacing values for a payload of `payloadLength` bytes, at
// most kMaxPayloadBytes.
constexpr size_t lacingCount(uint32_t payloadLength) { return payloadLength / 255 + 1; }

// Where the payload starts within its page.
constexpr size_t payloadOffset(uint32_t payloadLength) {
  return kPageHeaderBytes + lacingCount(payloadLength);
}

// The values of a page besides its payload. Flags count as set when nonzero.
struct PageFields {
  uint32_t firstFlag = 0;
  uint32_t lastFlag = 0;
  int64_t granulePosition = 0;  // -1 for none
  uint32_t pageSequence = 0;
};

// The length of the whole page at the start of the `count` bytes at `bytes`:
// capture pattern, version 0, header, lacing values and the payload they add
// up to. 0 when the bytes do not start with a whole page.
size_t wholePageLength(const uint8_t* bytes, size_t count);

// Whether the checksum stored in the whole page of `length` bytes at `page`
// is the CRC of the page with that field 0.
bool hasGoodChecksum(const uint8_t* page, size_t length);

// Completes a page whose `payloadLength` payload bytes already stand at
// `page` + payloadOffset(payloadLength): writes the header and lacing values
// in front of them and the CRC. Returns the page length.
size_t sealPage(uint8_t* page, uint32_t payloadLength, const PageFields& fields);

// Copies `payload` into `page` (at least kMaxPageBytes long) and seals it.
// Returns the page length.
size_t buildPage(uint8_t* page, const uint8_t* payload, uint32_t payloadLength,
                 const PageFields& fields);

// Writes into `header` (at least payloadOffset(payloadLength) long) the
// header and lacing values of the page of the `payloadLength` bytes at
// `payload`, with the CRC over both, for a page written out from two places.
// Returns the length of what it wrote, payloadOffset(payloadLength).
size_t buildPageHeader(uint8_t* header, const uint8_t* payload, uint32_t payloadLength,
                       const PageFields& fields);

}  // namespace marrowgate

#endif  // MARROWGATE_OGG_PAGE_BUILDER_H_
