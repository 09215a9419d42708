#include "pack/like_container.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "container/record_header.h"
#include "platform/file_io.h"
#include "platform/interruption.h"
#include "util/byte_buffer.h"

namespace marrowgate {

namespace {

constexpr size_t kCopyBytes = size_t{1} << 20;

// Reads exactly `count` bytes at `offset` of `file` into `bytes`.
bool readExactly(std::FILE* file, uint64_t offset, uint8_t* bytes, size_t count) {
  while (count != 0) {
    const std::optional<size_t> got = readAt(file, offset, bytes, count);
    if (!got || *got == 0) return false;
    offset += *got;
    bytes += *got;
    count -= *got;
  }
  return true;
}

// Copies ranges of the reference to the output, one range at a time, those
// that follow each other in the reference joined. The header of every
// record copied is checked against the index as it passes through the
// buffer, so that a reference changed in place since it was indexed is
// never copied as if it were the same: no read of its own, only a chunk cut
// short where a header would straddle its end.
class RangeCopier {
 public:
  RangeCopier(std::FILE* from, std::FILE* to, const ReferenceContainer& reference)
      : from_(from), to_(to), reference_(reference) {}

  // Adds the bytes [begin, end), in which the header of each record of
  // `records` lies whole, in file order.
  bool add(uint64_t begin, uint64_t end, std::initializer_list<size_t> records = {}) {
    if (begin != pendingEnd_) {
      if (!flush()) return false;
      pendingBegin_ = begin;
    }
    pendingEnd_ = end;
    checks_.insert(checks_.end(), records.begin(), records.end());
    return true;
  }

  // Copies what is pending. False on a failure, `readFailed` telling which.
  bool flush() {
    size_t checked = 0;
    while (pendingBegin_ < pendingEnd_) {
      if (interruption() != 0) return false;
      uint64_t chunkEnd =
          pendingBegin_ + std::min<uint64_t>(kCopyBytes, pendingEnd_ - pendingBegin_);
      // The headers whole in the chunk; one that would straddle its end
      // starts the next chunk instead.
      size_t last = checked;
      for (; last < checks_.size() && headerAt(last) < chunkEnd; ++last) {
        if (headerAt(last) + kRecordHeaderBytes > chunkEnd) {
          chunkEnd = headerAt(last);
          break;
        }
      }
      const auto chunk = static_cast<size_t>(chunkEnd - pendingBegin_);
      if (!readExactly(from_, pendingBegin_, buffer_.data(), chunk)) {
        readFailed = true;
        return false;
      }
      for (; checked < last; ++checked) {
        const uint8_t* header = buffer_.data() + (headerAt(checked) - pendingBegin_);
        if (!reference_.headerMatches(checks_[checked], header)) {
          readFailed = true;
          return false;
        }
      }
      if (std::fwrite(buffer_.data(), 1, chunk, to_) != chunk) return false;
      pendingBegin_ = chunkEnd;
    }
    checks_.clear();
    return true;
  }

  bool readFailed = false;

 private:
  uint64_t headerAt(size_t check) const { return reference_.records[checks_[check]].headerOffset; }

  std::FILE* from_;
  std::FILE* to_;
  const ReferenceContainer& reference_;
  ByteBuffer buffer_{kCopyBytes};
  uint64_t pendingBegin_ = 0;
  uint64_t pendingEnd_ = 0;
  std::vector<size_t> checks_;  // the records whose headers are pending, in file order
};

}  // namespace

std::vector<std::vector<uint32_t>> recordsByStream(const ReferenceContainer& reference) {
  std::vector<std::vector<uint32_t>> slots(reference.streams.size());
  for (size_t stream = 0; stream < slots.size(); ++stream) {
    slots[stream].reserve(reference.streams[stream].records);
  }
  for (size_t i = 0; i < reference.records.size(); ++i) {
    slots[reference.records[i].stream].push_back(static_cast<uint32_t>(i));
  }
  return slots;
}

bool sameAsReference(std::FILE* file, const ReferenceContainer& reference,
                     const std::vector<uint32_t>& slots, const PackedStream& packed, bool* same,
                     std::string* error) {
  *same = false;
  if (packed.payloads.size() != slots.size()) return true;
  for (size_t k = 0; k < slots.size(); ++k) {
    const ReferenceRecord& record = reference.records[slots[k]];
    if (record.granule != packed.granules[k] || record.payloadLength != packed.payloads[k].size()) {
      return true;
    }
  }
  ByteBuffer payload(kMaxPayloadBytes);
  for (size_t k = 0; k < slots.size(); ++k) {
    const ReferenceRecord& record = reference.records[slots[k]];
    if (!readExactly(file, record.headerOffset + kRecordHeaderBytes, payload.data(),
                     record.payloadLength)) {
      *error = kReferenceChanged;
      return false;
    }
    if (record.payloadLength != 0 &&
        std::memcmp(payload.data(), packed.payloads[k].data(), record.payloadLength) != 0) {
      return true;
    }
  }
  *same = true;
  return true;
}

namespace {

// The tag word of the stream's first record that has its id.
bool referenceTagWord(std::FILE* file, const ReferenceContainer& reference,
                      const std::vector<uint32_t>& slots, uint16_t streamId, uint16_t* tagWord,
                      std::string* error) {
  for (const uint32_t slot : slots) {
    uint8_t bytes[kRecordHeaderBytes];
    if (!readExactly(file, reference.records[slot].headerOffset, bytes, sizeof(bytes))) {
      *error = kReferenceChanged;
      return false;
    }
    if (decodeStreamId(bytes) == streamId) {
      *tagWord = decodeFixed16(bytes + kTagWordOffset);
      return true;
    }
  }
  // Never so: the stream was bound to its id after records that carry it.
  *error = kReferenceChanged;
  return false;
}

}  // namespace

bool carryRecordWords(std::FILE* file, const ReferenceContainer& reference,
                      const std::vector<uint32_t>& slots, ReplacementStream* replacement,
                      std::string* uncarried, std::string* error) {
  uncarried->clear();
  return referenceTagWord(file, reference, slots, replacement->packed.streamId,
                          &replacement->tagWord, error);
}

RecordHeader likeStepHeader(const ReferenceContainer& reference,
                            const std::vector<ReplacementStream>& replacements,
                            const LikeStep& step) {
  RecordHeader header;
  header.sequenceNumber = step.record;
  header.firstFlag = step.record == 0 ? 1 : 0;
  if (step.kind == LikeStepKind::kCopy) {
    // Marrowgate took the reference's records in sequence, the first flag
    // set on the first alone and the last on the last alone: any other
    // value it would have refused.
    const ReferenceRecord& record = reference.records[step.reference];
    header.streamId = record.streamId;
    header.payloadLength = record.payloadLength;
    header.lastFlag = step.record + 1 == reference.streams[step.stream].records ? 1 : 0;
    header.granule = record.granule;
    return header;
  }
  const PackedStream& packed = replacements[step.stream].packed;
  header.streamId = packed.streamId;
  header.payloadLength = static_cast<uint32_t>(packed.payloads[step.record].size());
  header.lastFlag = step.record + 1 == packed.payloads.size() ? 1 : 0;
  header.granule = packed.granules[step.record];
  return header;
}

bool writeLikeContainer(std::FILE* output, std::FILE* file, const ReferenceContainer& reference,
                        const std::vector<LikeStep>& steps,
                        const std::vector<ReplacementStream>& replacements,
                        std::string* readError) {
  RangeCopier copier(file, output, reference);
  auto failed = [&] {
    if (copier.readFailed) *readError = kReferenceChanged;
    return false;
  };
  // Every step empty: every record copied as it stands.
  if (steps.empty()) {
    for (size_t i = 0; i < reference.records.size(); ++i) {
      if (!copier.add(reference.slotBegin(i), reference.recordEnd(i), {i})) return failed();
    }
  }
  for (const LikeStep& step : steps) {
    if (step.kind == LikeStepKind::kCopy) {
      if (!copier.add(reference.slotBegin(step.reference), reference.recordEnd(step.reference),
                      {step.reference})) {
        return failed();
      }
      continue;
    }
    if (step.kind == LikeStepKind::kReplace &&
        !copier.add(reference.slotBegin(step.reference),
                    reference.records[step.reference].headerOffset)) {
      return failed();
    }
    if (!copier.flush()) return failed();
    // A run asked to stop leaves its container unfinished.
    if (interruption() != 0) return false;
    const ReplacementStream& replacement = replacements[step.stream];
    const std::vector<uint8_t>& payload = replacement.packed.payloads[step.record];
    RecordHeaderWords words;
    words.tagLowBits = replacement.tagWord;
    uint8_t bytes[kRecordHeaderBytes];
    encodeRecordHeader(bytes, likeStepHeader(reference, replacements, step), words);
    // An empty payload has no data() to hand to fwrite.
    if (std::fwrite(bytes, 1, sizeof(bytes), output) != sizeof(bytes) ||
        (!payload.empty() &&
         std::fwrite(payload.data(), 1, payload.size(), output) != payload.size())) {
      return false;
    }
  }
  if (!copier.add(reference.tailBegin(), reference.size) || !copier.flush()) return failed();
  // Read for the last time: what was copied is what was indexed only if
  // nothing changed the file meanwhile.
  return referenceUnchanged(file, reference, readError);
}

}  // namespace marrowgate
