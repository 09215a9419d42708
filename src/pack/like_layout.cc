#include "pack/like_layout.h"

#include <algorithm>

#include "container/record_header.h"
#include "demux/demultiplexer.h"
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

}  // namespace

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

  steps->clear();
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
