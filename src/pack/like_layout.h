// Where the records of a container made like another one go (marrowgate-pack
// --like): the reference container's records stay in their places, and a
// stream that is replaced takes the places of the one it replaces.
//
// Every record of the reference is a slot: the filler words before it and
// the record itself. A stream kept as it is keeps its slots, bytes and all.
// A replaced stream's records fill its slots in the reference's order, the
// filler words before each slot staying where they were; when it has fewer
// records than slots, the unused slots vanish with their filler words. When
// it has more, the rest follow the reference's rhythm: each goes before the
// first record written after its stream's last slot that ends later in time
// (granule position over the stream's rate), or at the end, but never
// among the first records of a stream up to the one marrowgate bound it
// after, which stand in one run in the reference and must stay so: it then
// goes before that run instead.
//
// Records of several replaced streams that fall in the same place go in
// order of time, a stream's own always in order.

#ifndef MARROWGATE_PACK_LIKE_LAYOUT_H_
#define MARROWGATE_PACK_LIKE_LAYOUT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "container/record_header.h"

namespace marrowgate {

// One record of the reference container, in file order.
struct ReferenceRecord {
  uint64_t headerOffset = 0;
  uint32_t payloadLength = 0;
  uint32_t stream = 0;  // the output number marrowgate gives its stream
  uint32_t granule = 0;
  uint16_t streamId = 0;  // the id it carries, which may be another stream's
};

// What becomes of one stream of the reference.
struct LikeStreamPlan {
  // The sequence number of the reference's record after which marrowgate
  // bound the stream: nothing may come between its records up to that one.
  uint32_t boundAfter = 12;
  bool replaced = false;
  // When replaced: the time, in seconds, at which each new record ends; -1
  // where it has none.
  std::vector<double> times;
};

enum class LikeStepKind : uint8_t {
  kCopy,     // the reference's slot, filler words, header and payload
  kReplace,  // the slot's filler words, then a new record
  kExtra,    // a new record with no slot
};

// One record of the new container.
struct LikeStep {
  LikeStepKind kind = LikeStepKind::kCopy;
  uint32_t reference = 0;  // the slot, for kCopy and kReplace
  uint32_t stream = 0;
  uint32_t record = 0;  // the record's sequence number in its stream
  bool operator==(const LikeStep&) const = default;
};

// The records of the new container, in order, in `steps`, from the
// reference's `records` and `rates` (granule units per second of each
// stream, 0 when unknown) and what becomes of each stream. False, with
// `error` saying why, when a stream's first records cannot stand in one run.
bool planLikeLayout(const std::vector<ReferenceRecord>& records, const std::vector<double>& rates,
                    const std::vector<LikeStreamPlan>& streams, std::vector<LikeStep>* steps,
                    std::string* error);

// The header the record of a step would have: a copied one's as it stands in
// the reference (its payload length may be left 0, see proveLikeLayout), a
// new one's as it would be written.
using LikeStepHeader = std::function<RecordHeader(const LikeStep&)>;

// Proves `steps` sound before anything is written: their headers, as
// `header` gives them, are run through marrowgate's own demultiplexer,
// which must say "Done!" having given every record to the stream of its
// step. A layout that fails where a record 0 of a stream directly follows
// a record carrying the same id (marrowgate would take it as that bound
// stream's next record) is mended by moving the records that carry the id
// before the records that come before them, a stream's first run whole
// (every stream keeps its records, and their order); each mended layout is
// proved again. False, with `error` saying why, when no such mend makes
// the layout sound.
bool proveLikeLayout(const LikeStepHeader& header, std::vector<LikeStep>* steps,
                     std::string* error);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_LIKE_LAYOUT_H_
