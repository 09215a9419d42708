// The media stream container is a flat sequence of records, each a 32-byte
// header followed by its payload, with optional 4-byte filler words between
// records. All fields are unsigned little-endian.
//
//   offset  width  field
//        0     16  (ignored)
//        2     16  tag word: stream id in bits 3-15, bits 0-2 ignored
//        4     32  payloadLength: payload bytes after the header
//        8     32  firstFlag: beginning of stream (nonzero = set)
//       12     32  lastFlag: end of stream (nonzero = set)
//       16     32  granule: low 32 bits of the granule position
//       20     32  (not interpreted, reported when nonzero)
//       24     32  sequenceNumber: page number within the stream, from 0
//       28     32  (not interpreted, reported when nonzero)
//
// A filler word is any 4 bytes, found where a header would start, whose tag
// word gives stream id 0.

#ifndef MARROWGATE_CONTAINER_RECORD_HEADER_H_
#define MARROWGATE_CONTAINER_RECORD_HEADER_H_

#include <cstddef>
#include <cstdint>

#include "util/coding.h"

namespace marrowgate {

constexpr size_t kRecordHeaderBytes = 32;
constexpr size_t kFillerWordBytes = 4;

// A stream id is a tag word with its three low bits cleared, kept in place:
// a multiple of 8, and 0 for none.
constexpr uint16_t kStreamIdMask = 0xFFF8;
constexpr int kStreamIdShift = 3;
// The stream ids there are, 0 among them: a stream id shifted right by
// kStreamIdShift indexes a table of this many.
constexpr size_t kStreamIdCount = size_t{1} << (16 - kStreamIdShift);

// The granule field's value for a record whose page has no granule position.
constexpr uint32_t kNoGranule = 0xFFFFFFFF;
// The largest granule position a record holds: the one value above it
// means none.
constexpr int64_t kMaxRecordGranule = int64_t{kNoGranule} - 1;

// The Ogg page's 64-bit granule position of a record's 32-bit `granule`:
// the same number, or -1 for none.
constexpr int64_t oggGranulePosition(uint32_t granule) {
  return granule == kNoGranule ? -1 : int64_t{granule};
}

constexpr size_t kTagWordOffset = 2;
constexpr size_t kPayloadLengthOffset = 4;
constexpr size_t kFirstFlagOffset = 8;
constexpr size_t kLastFlagOffset = 12;
constexpr size_t kGranuleOffset = 16;
constexpr size_t kReservedWord20Offset = 20;
constexpr size_t kSequenceNumberOffset = 24;
constexpr size_t kReservedWord28Offset = 28;

struct RecordHeader {
  uint16_t streamId = 0;  // tag word with bits 0-2 cleared; never 0
  uint32_t payloadLength = 0;
  uint32_t firstFlag = 0;  // raw value; set when nonzero
  uint32_t lastFlag = 0;   // raw value; set when nonzero
  uint32_t granule = 0;
  uint32_t sequenceNumber = 0;
};

// The stream id held in the tag word at `bytes` + 2; 0 marks a filler word.
inline uint16_t decodeStreamId(const uint8_t* bytes) {
  return static_cast<uint16_t>(decodeFixed16(bytes + kTagWordOffset) & kStreamIdMask);
}

// Decodes the 32 header bytes at `bytes`.
inline RecordHeader decodeRecordHeader(const uint8_t* bytes) {
  RecordHeader header;
  header.streamId = decodeStreamId(bytes);
  header.payloadLength = decodeFixed32(bytes + kPayloadLengthOffset);
  header.firstFlag = decodeFixed32(bytes + kFirstFlagOffset);
  header.lastFlag = decodeFixed32(bytes + kLastFlagOffset);
  header.granule = decodeFixed32(bytes + kGranuleOffset);
  header.sequenceNumber = decodeFixed32(bytes + kSequenceNumberOffset);
  return header;
}

// The words of a header that the reader ignores or only reports. A container
// may hold anything in them; marrowgate-pack writes them 0, tests and seed
// corpora set them to see that they change nothing.
struct RecordHeaderWords {
  uint16_t word0 = 0;       // offset 0, ignored
  uint16_t tagLowBits = 0;  // bits 0-2 of the tag word, ignored; higher bits are dropped
  uint32_t word20 = 0;      // reported when nonzero
  uint32_t word28 = 0;      // reported when nonzero
};

// The uninterpreted words of the 32 header bytes at `bytes`.
inline RecordHeaderWords decodeRecordHeaderWords(const uint8_t* bytes) {
  RecordHeaderWords words;
  words.word0 = decodeFixed16(bytes);
  words.tagLowBits = static_cast<uint16_t>(decodeFixed16(bytes + kTagWordOffset) & ~kStreamIdMask);
  words.word20 = decodeFixed32(bytes + kReservedWord20Offset);
  words.word28 = decodeFixed32(bytes + kReservedWord28Offset);
  return words;
}

// Whether any of `words` is not 0: a header only a copy keeps as it is.
inline bool anyWordSet(const RecordHeaderWords& words) {
  return (words.word0 | words.tagLowBits | words.word20 | words.word28) != 0;
}

// Encodes `header` and `words` into the 32 bytes at `bytes`: the one writer of
// the layout, for every program and test that makes containers.
inline void encodeRecordHeader(uint8_t* bytes, const RecordHeader& header,
                               const RecordHeaderWords& words = {}) {
  encodeFixed16(bytes, words.word0);
  encodeFixed16(bytes + kTagWordOffset, static_cast<uint16_t>((header.streamId & kStreamIdMask) |
                                                              (words.tagLowBits & ~kStreamIdMask)));
  encodeFixed32(bytes + kPayloadLengthOffset, header.payloadLength);
  encodeFixed32(bytes + kFirstFlagOffset, header.firstFlag);
  encodeFixed32(bytes + kLastFlagOffset, header.lastFlag);
  encodeFixed32(bytes + kGranuleOffset, header.granule);
  encodeFixed32(bytes + kReservedWord20Offset, words.word20);
  encodeFixed32(bytes + kSequenceNumberOffset, header.sequenceNumber);
  encodeFixed32(bytes + kReservedWord28Offset, words.word28);
}

}  // namespace marrowgate

#endif  // MARROWGATE_CONTAINER_RECORD_HEADER_H_
