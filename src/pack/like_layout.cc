#include "pack/like_layout.h"

#include <algorithm>
#include <deque>
#include <span>

#include "container/record_header.h"
#include "container/record_reader.h"
#include "demux/demultiplexer.h"
#include "platform/console.h"
#include "util/number_format.h"

namespace marrowgate {

namespace {

constexpr double kNoTime = -1;

// A new record with no slot of its own, and where it goes: before the
// reference's record `gap` (the end when there is none).
struct Extra {
  uint32_t gap;
  double time;
  uint32_t stream;
  uint32_t record;
};

// What the demultiplexer hands the planned records to: it reads no payload
// and checks that each record goes to the stream its step plans it for.
class PlanSink {
 public:
  struct Stream {
    uint32_t number = 0;
  };
  using Handle = Stream*;
  static constexpr uint32_t kInPlacePayloadBytes = 0;

  explicit PlanSink(const std::vector<LikeStep>& steps) : steps_(steps) {}

  Handle beginStream(size_t number) {
    return &streams_.emplace_back(Stream{static_cast<uint32_t>(number)});
  }
  bool needsPayload(Handle) const { return false; }
  // Never asked for: no payload is needed.
  uint8_t* payloadSlot(Handle, uint32_t) { return nullptr; }
  bool writeRecord(Handle stream, const RecordHeader& header) {
    return writeRecordFrom(stream, header, nullptr);
  }
  bool writeRecordFrom(Handle stream, const RecordHeader&, const uint8_t*) {
    if (stream->number != steps_[handed_].stream) {
      takenAs_ = stream->number;
      return false;
    }
    ++handed_;
    return true;
  }
  bool close(Handle) { return true; }
  bool confirmOutputs() { return true; }
  std::string failureMessage() const {
    return "it would be taken as stream " + std::to_string(takenAs_) + "'s";
  }

  // The steps whose records were handed over, in order: the index of the
  // step the demultiplexer stopped at.
  size_t handed() const { return handed_; }

 private:
  const std::vector<LikeStep>& steps_;
  std::deque<Stream> streams_;
  size_t handed_ = 0;
  uint32_t takenAs_ = 0;
};

// How the demultiplexer took a layout.
struct LayoutProof {
  bool whole = false;
  size_t stoppedAt = 0;  // the step it stopped at; steps.size() at the end
  std::string message;   // its first error
};

// Runs the headers of `steps` through the demultiplexer. Their payloads are
// left out, each header saying 0 bytes follow: no rule reads a payload's
// bytes, and the one on its length (at most one page's) holds for every
// record pack writes, a copied one having passed it in the reference and a
// new one's packet being refused past it when read. So 32 bytes a record.
LayoutProof proveSteps(const LikeStepHeader& header, const std::vector<LikeStep>& steps) {
  std::vector<uint8_t> bytes(steps.size() * kRecordHeaderBytes);
  for (size_t i = 0; i < steps.size(); ++i) {
    RecordHeader planned = header(steps[i]);
    planned.payloadLength = 0;
    encodeRecordHeader(&bytes[i * kRecordHeaderBytes], planned);
  }
  Console silent(nullptr);
  RecordReader reader(std::span<const uint8_t>(bytes), silent);
  PlanSink sink(steps);
  Demultiplexer<PlanSink> demultiplexer(reader, "planned", silent, sink);
  demultiplexer.run();
  const DemuxOutcome& outcome = demultiplexer.outcome();
  // Pack's own run out of memory, not the layout's fault.
  if (outcome.kind == OutcomeKind::kOutOfMemory) throw std::bad_alloc();
  // "Done!" only once every record was handed over, but a layout is proved
  // by what it does, not by what the demultiplexer is known to do.
  return {outcome.exitStatus == 0 && sink.handed() == steps.size(), sink.handed(), outcome.message};
}

// Why the layout `proof` was made for fails, for a refusal.
std::string whyNotWhole(const LayoutProof& proof, const LikeStepHeader& header,
                        const std::vector<LikeStep>& steps) {
  if (proof.stoppedAt >= steps.size()) {
    return "marrowgate would not extract it whole: at the end, " + proof.message;
  }
  const LikeStep& step = steps[proof.stoppedAt];
  if (step.record == 0 && proof.stoppedAt != 0) {
    const uint16_t id = header(step).streamId;
    const LikeStep& before = steps[proof.stoppedAt - 1];
    if (header(before).streamId == id) {
      return "the first record of stream " + std::to_string(step.stream) +
             " would directly follow a record of stream " + std::to_string(before.stream) +
             " carrying the same id, 0x" + hex(id) + ", and marrowgate would take it as stream " +
             std::to_string(before.stream) + "'s (" + proof.message + ")";
    }
  }
  return "marrowgate would not extract it whole: record " + std::to_string(step.record) +
         " of stream " + std::to_string(step.stream) + ": " + proof.message;
}

// Mends a layout that stopped at step `at`, the first record of a stream
// that directly follows records carrying its id, which marrowgate would take
// as the bound stream's: those records move before the record in front of
// them, or before the first run of its stream when the record ends one, so
// that a record of another id comes between. Every stream keeps its records
// in order, the bytes of each. False when there is no record to move them
// before.
bool moveSameIdBack(const LikeStepHeader& header, size_t at, std::vector<LikeStep>* steps) {
  const uint16_t id = header((*steps)[at]).streamId;
  size_t block = at;  // the records carrying the id, up to `at`
  while (block > 0 && header((*steps)[block - 1]).streamId == id) --block;
  if (block == 0 || block == at) return false;
  // The record in front of them, with the records of its stream before it
  // when it ends its stream's first run: that run stays whole.
  size_t unit = block - 1;
  const LikeStep& front = (*steps)[unit];
  size_t first = unit;
  while (first > 0 && (*steps)[first].record != 0 && (*steps)[first - 1].stream == front.stream &&
         (*steps)[first - 1].record + 1 == (*steps)[first].record) {
    --first;
  }
  if ((*steps)[first].record == 0) unit = first;
  std::rotate(steps->begin() + static_cast<ptrdiff_t>(unit),
              steps->begin() + static_cast<ptrdiff_t>(block),
              steps->begin() + static_cast<ptrdiff_t>(at));
  return true;
}

}  // namespace

bool proveLikeLayout(const LikeStepHeader& header, std::vector<LikeStep>* steps,
                     std::string* error) {
  const LayoutProof first = proveSteps(header, *steps);
  if (first.whole) return true;
  // A mend puts right one place where a stream's first record follows
  // records of its id, and each stream has one first record: at most that
  // many mends, each of which must take the demultiplexer further.
  uint32_t streamCount = 0;
  for (const LikeStep& step : *steps) streamCount = std::max(streamCount, step.stream + 1);
  std::vector<LikeStep> mended = *steps;
  LayoutProof proof = first;
  for (uint32_t mends = 0; mends < streamCount; ++mends) {
    const size_t at = proof.stoppedAt;
    if (at >= mended.size() || mended[at].record != 0 || !moveSameIdBack(header, at, &mended)) {
      break;
    }
    proof = proveSteps(header, mended);
    if (proof.whole) {
      *steps = std::move(mended);
      return true;
    }
    if (proof.stoppedAt <= at) break;
  }
  *error = whyNotWhole(first, header, *steps);
  return false;
}

bool planLikeLayout(const std::vector<ReferenceRecord>& records, const std::vector<double>& rates,
                    const std::vector<LikeStreamPlan>& streams, std::vector<LikeStep>* steps,
                    std::string* error) {
  const size_t count = records.size();
  const size_t streamCount = streams.size();
  // Each record's sequence number in its stream.
  std::vector<uint32_t> sequence(count);
  std::vector<uint32_t> slots(streamCount, 0);
  for (size_t i = 0; i < count; ++i) sequence[i] = slots[records[i].stream]++;
  for (uint32_t stream = 0; stream < streamCount; ++stream) {
    if (streams[stream].replaced && streams[stream].times.size() < kBindingRunRecords) {
      *error = "stream " + std::to_string(stream) + " would have " +
               counted(streams[stream].times.size(), "record") + ", fewer than the " +
               std::to_string(kBindingRunRecords) + " in one run marrowgate needs to bind it";
      return false;
    }
  }
  // A record may be put before the reference's record `gap` unless that one
  // continues the run its stream was bound after.
  auto allowed = [&](size_t gap) {
    return gap == count || sequence[gap] == 0 ||
           sequence[gap] > streams[records[gap].stream].boundAfter;
  };
  // When the record in the reference's slot `i` ends, as written; kNoTime
  // when unknown, and for a slot that vanishes.
  auto slotTime = [&](size_t i) {
    const ReferenceRecord& record = records[i];
    const LikeStreamPlan& plan = streams[record.stream];
    if (plan.replaced) return sequence[i] < plan.times.size() ? plan.times[sequence[i]] : kNoTime;
    const double rate = rates[record.stream];
    if (rate <= 0 || record.granule == kNoGranule) return kNoTime;
    return record.granule / rate;
  };
  std::vector<uint32_t> lastAllowed(count + 1);  // the last allowed gap at or before each
  for (size_t gap = 0; gap <= count; ++gap) {
    lastAllowed[gap] = allowed(gap) ? static_cast<uint32_t>(gap) : lastAllowed[gap - 1];
  }

  std::vector<size_t> lastSlot(streamCount, 0);
  for (size_t i = 0; i < count; ++i) lastSlot[records[i].stream] = i;
  std::vector<Extra> extras;
  for (uint32_t stream = 0; stream < streamCount; ++stream) {
    const LikeStreamPlan& plan = streams[stream];
    if (!plan.replaced || plan.times.size() <= slots[stream]) continue;
    size_t cursor = lastSlot[stream] + 1;  // allowed: no run goes on past another stream
    size_t later = cursor;                 // the first record written after it that ends later
    double time = 0;
    for (size_t k = slots[stream]; k < plan.times.size(); ++k) {
      time = std::max(time, plan.times[k]);
      while (later < count && !(slotTime(later) > time)) ++later;
      cursor = std::max<size_t>(cursor, lastAllowed[later]);
      extras.push_back({static_cast<uint32_t>(cursor), time, stream, static_cast<uint32_t>(k)});
    }
  }
  std::stable_sort(extras.begin(), extras.end(), [](const Extra& a, const Extra& b) {
    return a.gap != b.gap ? a.gap < b.gap : a.time < b.time;
  });

  // As many as there will be: a million steps take no room to grow into.
  size_t total = extras.size();
  for (size_t i = 0; i < count; ++i) {
    const LikeStreamPlan& plan = streams[records[i].stream];
    if (!plan.replaced || sequence[i] < plan.times.size()) ++total;
  }
  steps->clear();
  steps->reserve(total);
  auto extra = extras.begin();
  for (size_t i = 0; i <= count; ++i) {
    for (; extra != extras.end() && extra->gap == i; ++extra) {
      steps->push_back({LikeStepKind::kExtra, 0, extra->stream, extra->record});
    }
    if (i == count) break;
    const uint32_t stream = records[i].stream;
    if (!streams[stream].replaced) {
      steps->push_back({LikeStepKind::kCopy, static_cast<uint32_t>(i), stream, sequence[i]});
    } else if (sequence[i] < streams[stream].times.size()) {
      steps->push_back({LikeStepKind::kReplace, static_cast<uint32_t>(i), stream, sequence[i]});
    }
  }

  // What marrowgate needs to bind every stream, whatever placed the records.
  for (size_t i = 0; i < steps->size(); ++i) {
    const LikeStep& step = (*steps)[i];
    if (step.record != 0 && step.record < kBindingRunRecords &&
        (*steps)[i - 1].stream != step.stream) {
      *error = "the first " + std::to_string(kBindingRunRecords) + " records of stream " +
               std::to_string(step.stream) + " would not stand in one run";
      return false;
    }
  }
  return true;
}

}  // namespace marrowgate
