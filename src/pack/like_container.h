// Writes a container like a reference container (marrowgate-pack --like):
// what is kept is copied from the reference's file, filler words and every
// header word with it, and the replaced streams' packets are read from their
// inputs as they are written.

#ifndef MARROWGATE_PACK_LIKE_CONTAINER_H_
#define MARROWGATE_PACK_LIKE_CONTAINER_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pack/container_layout.h"
#include "pack/like_layout.h"
#include "pack/reference_container.h"

namespace marrowgate {

// The reference's records of each stream, in order, by their index.
std::vector<std::vector<uint32_t>> recordsByStream(const ReferenceContainer& reference);

// Whether `packed` is the reference's stream whose records are `slots`: the
// same payloads, in order, with the same page values (sequence numbers and
// flags follow from the count). False, with `error` saying why, when the
// reference cannot be read back from `file`, or with `inputError` a line
// naming the input, when a packet cannot be read back from it.
bool sameAsReference(std::FILE* file, const ReferenceContainer& reference,
                     const std::vector<uint32_t>& slots, const PackedStream& packed, bool* same,
                     std::string* error, std::string* inputError);

// How the values of one word run through a stream's records: one value on
// every record, or a counter rising by a fixed step, the first record and
// the last maybe with values of their own. A stream of another length
// follows the same rule.
struct WordRule {
  std::optional<uint32_t> first;  // the first record's own value
  std::optional<uint32_t> last;   // the last record's own value
  uint32_t start = 0;             // the value of the first record that has none of its own
  uint32_t step = 0;              // added from record to record, modulo the word's width
  uint32_t mask = 0xFFFFFFFF;     // the bits the word has
};

// The rule `values`, one for each record of a stream, follow, with the
// fewest records of values of their own; none when they follow none. Each
// value is taken within `mask`, a width of bits from bit 0. Without
// `counts`, a rule's step is 0: for values that only name what they stand
// for.
std::optional<WordRule> findWordRule(const std::vector<uint32_t>& values, uint32_t mask,
                                     bool counts = true);

// The value of record `k` of a stream of `count` records that follows `rule`.
uint32_t ruleValue(const WordRule& rule, size_t k, size_t count);

// A replaced stream, ready to be written: its packets, the header words each
// of its records carries and the filler words before each of those that
// have no slot of their own.
struct ReplacementStream {
  PackedStream packed;
  std::vector<RecordHeaderWords> words;
  std::vector<std::vector<uint8_t>> fillers;  // empty for a record in a slot
};

// Sets what the records of `replacement`, whose packets are packed, carry
// besides their page values, from the reference's records of the stream it
// replaces, `slots`: the words of record k of a stream as long as the old
// one are those of the old record k; otherwise each word (at offsets 0, 20
// and 28, and the tag word's low bits) and the filler words before the
// records beyond the old ones follow the rule of the old records
// (findWordRule). `uncarried` is left empty when everything the reference's
// records carry is carried over, else it names what is not, for one line.
// False, with `error`, when the reference cannot be read back.
bool carryRecordWords(std::FILE* file, const ReferenceContainer& reference,
                      const std::vector<uint32_t>& slots, ReplacementStream* replacement,
                      std::string* uncarried, std::string* error);

// The header of the record of `step` in the container writeLikeContainer
// writes: a new record's as written, a copied one's as marrowgate took it
// from the reference, its flags set (to 1) where the reference's are set.
RecordHeader likeStepHeader(const ReferenceContainer& reference,
                            const std::vector<ReplacementStream>& replacements,
                            const LikeStep& step);

// Writes the container of `steps` to `output`: the reference's bytes, read
// from `file`, where they are kept, and the records of `replacements`
// (indexed by stream, empty where kept) where they are new, then the bytes
// after the reference's last record. Every step empty: the reference whole.
// Each record copied carries the header the index holds for it, and the
// file is checked to be the one indexed once read for the last time
// (referenceUnchanged). False when writing fails or a signal asks the run to
// stop, or, with `readError` saying why, when the reference cannot be read
// back as it was, or with `inputError` a line naming the input, when a
// replacement's packet cannot.
bool writeLikeContainer(std::FILE* output, std::FILE* file, const ReferenceContainer& reference,
                        const std::vector<LikeStep>& steps,
                        const std::vector<ReplacementStream>& replacements, std::string* readError,
                        std::string* inputError);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_LIKE_CONTAINER_H_
