#include "pack/like_container.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>

#include "container/record_header.h"
#include "pack/ogg_input.h"
#include "platform/file_io.h"
#include "platform/interruption.h"
#include "util/byte_buffer.h"

namespace marrowgate {

namespace {

constexpr size_t kCopyBytes = size_t{1} << 20;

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
                     std::string* error, std::string* inputError) {
  *same = false;
  const std::vector<OggPacket>& packets = packed.stream.packets;
  if (packets.size() != slots.size()) return true;
  for (size_t k = 0; k < slots.size(); ++k) {
    const ReferenceRecord& record = reference.records[slots[k]];
    if (record.granule != packed.granules[k] || record.payloadLength != packets[k].length) {
      return true;
    }
  }
  ByteBuffer payload(kMaxPayloadBytes);
  PacketReader reader;
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < slots.size(); ++k) {
    const ReferenceRecord& record = reference.records[slots[k]];
    if (!readExactly(file, record.headerOffset + kRecordHeaderBytes, payload.data(),
                     record.payloadLength)) {
      *error = std::string(kReferenceChanged);
      return false;
    }
    if (!reader.read(packed.stream, k, &bytes, inputError)) return false;
    if (record.payloadLength != 0 &&
        std::memcmp(payload.data(), bytes.data(), record.payloadLength) != 0) {
      return true;
    }
  }
  *same = true;
  return reader.close(inputError);
}

std::optional<WordRule> findWordRule(const std::vector<uint32_t>& values, uint32_t mask,
                                     bool counts) {
  const size_t count = values.size();
  WordRule rule;
  rule.mask = mask;
  if (count == 0) return rule;
  // The fewest records with values of their own first: none, the first,
  // the last, both.
  for (const bool ownLast : {false, true}) {
    for (const bool ownFirst : {false, true}) {
      const size_t begin = ownFirst ? 1 : 0;
      const size_t end = count - (ownLast ? 1 : 0);
      if (begin >= end) continue;
      rule.first = ownFirst ? std::optional(values.front() & mask) : std::nullopt;
      rule.last = ownLast ? std::optional(values.back() & mask) : std::nullopt;
      rule.start = values[begin] & mask;
      rule.step = counts && end - begin >= 2 ? (values[begin + 1] - values[begin]) & mask : 0;
      bool follows = true;
      for (size_t k = begin; k < end && follows; ++k) {
        follows = ruleValue(rule, k, count) == (values[k] & mask);
      }
      if (follows) return rule;
    }
  }
  return std::nullopt;
}

uint32_t ruleValue(const WordRule& rule, size_t k, size_t count) {
  if (rule.first && k == 0) return *rule.first;
  if (rule.last && k + 1 == count) return *rule.last;
  const auto steps = static_cast<uint32_t>(k - (rule.first ? 1 : 0));
  return (rule.start + rule.step * steps) & rule.mask;
}

namespace {

// The words a header carries besides its page values, in 32 bits each so
// that one rule fits all: at offset 0, the tag word's low bits, at offsets
// 20 and 28. Their widths, and their names in the line on what is not
// carried.
using WordValues = std::array<uint32_t, 4>;
constexpr uint32_t kWordMasks[] = {0xFFFF, 0xFFFFu & ~uint32_t{kStreamIdMask}, 0xFFFFFFFF,
                                   0xFFFFFFFF};
constexpr const char* kWordOffsets[] = {"0", nullptr, "20", "28"};  // none for the tag bits

WordValues valuesOf(const RecordHeaderWords& words) {
  return {words.word0, words.tagLowBits, words.word20, words.word28};
}

RecordHeaderWords wordsOf(const WordValues& values) {
  RecordHeaderWords words;
  words.word0 = static_cast<uint16_t>(values[0]);
  words.tagLowBits = static_cast<uint16_t>(values[1]);
  words.word20 = values[2];
  words.word28 = values[3];
  return words;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// The line on what the records of `output` could not carry: the words of
// `offsets`, the tag word's low bits with `tagBits`, and the filler words
// with `fillers`, none of which follow a rule.
std::string uncarriedLine(uint32_t output, const std::vector<std::string>& offsets, bool tagBits,
                          bool fillers) {
  std::vector<std::string> words;
  if (!offsets.empty()) {
    words.push_back("the words at offset" + std::string(offsets.size() == 1 ? " " : "s ") +
                    listed(offsets));
  }
  if (tagBits) words.push_back("the tag word's low bits");
  const std::string records = "output " + std::to_string(output) + "'s records";
  const std::string rule = " follow no rule pack knows: ";
  const std::string none = " past the old ones' slots have no filler words";
  if (words.empty()) return "the filler words before " + records + rule + "its new records" + none;
  if (!fillers) return listed(words) + " of " + records + rule + "the new records carry 0";
  return listed(words) + " of " + records + ", and the filler words before them," + rule +
         "the new records carry 0, and those" + none;
}

}  // namespace

bool carryRecordWords(std::FILE* file, const ReferenceContainer& reference,
                      const std::vector<uint32_t>& slots, ReplacementStream* replacement,
                      std::string* uncarried, std::string* error) {
  uncarried->clear();
  const size_t count = replacement->packed.size();
  const size_t old = slots.size();
  // The old records' words, and the filler words before each as an index
  // into `fillers`, the same filler words the same index.
  std::vector<RecordHeaderWords> words(old);
  std::vector<uint32_t> fillerIndexes(old);
  // Keyed by the words' bytes as a string: std::vector<uint8_t>'s ordering
  // makes GCC 12 at -O3 warn of a memcmp of unbounded length.
  std::map<std::string, uint32_t> indexes;
  std::vector<std::vector<uint8_t>> fillers;
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < old; ++k) {
    const uint32_t slot = slots[k];
    const uint64_t begin = reference.slotBegin(slot);
    const auto fillerBytes = static_cast<size_t>(reference.records[slot].headerOffset - begin);
    bytes.resize(fillerBytes + kRecordHeaderBytes);
    if (!readExactly(file, begin, bytes.data(), bytes.size()) ||
        !reference.headerMatches(slot, bytes.data() + fillerBytes)) {
      *error = kReferenceChanged;
      return false;
    }
    words[k] = decodeRecordHeaderWords(bytes.data() + fillerBytes);
    bytes.resize(fillerBytes);
    const auto [at, added] = indexes.try_emplace(std::string(bytes.begin(), bytes.end()),
                                                 static_cast<uint32_t>(fillers.size()));
    if (added) fillers.push_back(bytes);
    fillerIndexes[k] = at->second;
  }

  replacement->fillers.assign(count, {});
  // As long as the old stream, each record in the old one's slot, filler
  // words and all: its words are the old record's, whatever rule they follow.
  if (count == old) {
    replacement->words = std::move(words);
    return true;
  }
  std::vector<WordValues> carried(count);
  std::vector<std::string> offsets;  // of the words that follow no rule
  bool tagBits = false;              // whether the tag word's low bits follow none
  for (size_t w = 0; w < std::size(kWordMasks); ++w) {
    std::vector<uint32_t> values(old);
    for (size_t k = 0; k < old; ++k) values[k] = valuesOf(words[k])[w];
    const std::optional<WordRule> rule = findWordRule(values, kWordMasks[w]);
    if (!rule) {
      if (kWordOffsets[w] == nullptr) {
        tagBits = true;
      } else {
        offsets.push_back(kWordOffsets[w]);
      }
      continue;
    }
    for (size_t k = 0; k < count; ++k) carried[k][w] = ruleValue(*rule, k, count);
  }
  replacement->words.resize(count);
  for (size_t k = 0; k < count; ++k) replacement->words[k] = wordsOf(carried[k]);
  // Only records past the old ones' slots take filler words of their own.
  bool fillersUncarried = false;
  if (count > old) {
    const std::optional<WordRule> rule = findWordRule(fillerIndexes, 0xFFFFFFFF, false);
    fillersUncarried = !rule;
    for (size_t k = old; k < count && rule; ++k) {
      replacement->fillers[k] = fillers[ruleValue(*rule, k, count)];
    }
  }
  if (!offsets.empty() || tagBits || fillersUncarried) {
    *uncarried =
        uncarriedLine(reference.records[slots.front()].stream, offsets, tagBits, fillersUncarried);
  }
  return true;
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
  header.payloadLength = packed.stream.packets[step.record].length;
  header.lastFlag = step.record + 1 == packed.size() ? 1 : 0;
  header.granule = packed.granules[step.record];
  return header;
}

bool writeLikeContainer(std::FILE* output, std::FILE* file, const ReferenceContainer& reference,
                        const std::vector<LikeStep>& steps,
                        const std::vector<ReplacementStream>& replacements, std::string* readError,
                        std::string* inputError) {
  RangeCopier copier(file, output, reference);
  PacketReader reader;
  std::vector<uint8_t> payload;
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
    if (!reader.read(replacement.packed.stream, step.record, &payload, inputError)) return false;
    const std::vector<uint8_t>& fillers = replacement.fillers[step.record];
    uint8_t bytes[kRecordHeaderBytes];
    encodeRecordHeader(bytes, likeStepHeader(reference, replacements, step),
                       replacement.words[step.record]);
    // An empty payload, or no filler words, has no data() to hand to fwrite.
    if ((!fillers.empty() &&
         std::fwrite(fillers.data(), 1, fillers.size(), output) != fillers.size()) ||
        std::fwrite(bytes, 1, sizeof(bytes), output) != sizeof(bytes) ||
        (!payload.empty() &&
         std::fwrite(payload.data(), 1, payload.size(), output) != payload.size())) {
      return false;
    }
  }
  if (!copier.add(reference.tailBegin(), reference.size) || !copier.flush()) return failed();
  // Read for the last time: what was copied is what was indexed only if
  // nothing changed the file meanwhile, nor the inputs.
  return reader.close(inputError) && referenceUnchanged(file, reference, readError);
}

}  // namespace marrowgate
