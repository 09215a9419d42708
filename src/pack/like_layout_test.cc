#include "pack/like_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace marrowgate {
namespace {

// A reference written as its records' streams in file order, one letter a
// record ('A' for stream 0, 'B' for 1, ...; spaces are ignored), each stream's
// k-th record ending at time k + 1 (granule positions at rate 1).
std::vector<ReferenceRecord> reference(const std::string& layout) {
  std::vector<ReferenceRecord> records;
  std::vector<uint32_t> counts(26, 0);
  for (const char c : layout) {
    if (c == ' ') continue;
    const auto stream = static_cast<uint32_t>(c - 'A');
    records.push_back({records.size() * 100, 60, stream, ++counts[stream]});
  }
  return records;
}

// `count` new records, the k-th ending at time `start` + `step` k.
LikeStreamPlan replaced(size_t count, double start = 1, double step = 1) {
  LikeStreamPlan plan;
  plan.replaced = true;
  for (size_t k = 0; k < count; ++k) plan.times.push_back(start + step * k);
  return plan;
}

// The steps as runs: "c0:0-12" for records 0 to 12 of stream 0 copied, "r"
// for replaced in a slot, "e" for new records with no slot.
std::string runs(const std::vector<LikeStep>& steps) {
  std::string text;
  for (size_t i = 0; i < steps.size();) {
    size_t j = i + 1;
    while (j < steps.size() && steps[j].kind == steps[i].kind &&
           steps[j].stream == steps[i].stream && steps[j].record == steps[j - 1].record + 1) {
      ++j;
    }
    if (!text.empty()) text += ' ';
    text += steps[i].kind == LikeStepKind::kCopy      ? 'c'
            : steps[i].kind == LikeStepKind::kReplace ? 'r'
                                                      : 'e';
    text += std::to_string(steps[i].stream) + ":" + std::to_string(steps[i].record);
    if (j - i > 1) text += "-" + std::to_string(steps[j - 1].record);
    i = j;
  }
  return text;
}

const std::string k13A = "AAAAAAAAAAAAA";
const std::string k13B = "BBBBBBBBBBBBB";

TEST(LikeLayoutTest, Layouts) {
  const LikeStreamPlan kept;
  LikeStreamPlan boundLate;  // as when its first record carries another stream id
  boundLate.boundAfter = 13;
  struct Case {
    const char* name;
    std::string reference;
    std::vector<LikeStreamPlan> streams;
    std::string expected;
    std::vector<double> rates = {1, 1};
  } cases[] = {
      {"nothing replaced",
       k13A + k13B + "ABAB",
       {kept, kept},
       "c0:0-12 c1:0-12 c0:13 c1:13 c0:14 c1:14"},
      {"as many records: the same slots",
       k13A + k13B + "ABAB",
       {replaced(15), kept},
       "r0:0-12 c1:0-12 r0:13 c1:13 r0:14 c1:14"},
      {"fewer: unused slots vanish",
       k13A + k13B + "ABAB",
       {kept, replaced(13)},
       "c0:0-12 r1:0-12 c0:13-14"},
      // B's records end at 13, 14 and 15: A's 15th, ending at 14.5, goes
      // between, the 16th and 17th after them.
      {"more: by time among the others",
       k13A + "A" + k13B + "BB",
       {replaced(17, 0.5), kept},
       "r0:0-13 c1:0-13 e0:14 c1:14 e0:15-16"},
      {"more, later than every other record: at the end",
       k13A + k13B + "AB",
       {replaced(20), kept},
       "r0:0-12 c1:0-12 r0:13 c1:13 e0:14-19"},
      // B's first 13 records stand in one run: A's new records that end
      // inside it go before it.
      {"never among another stream's first 13 records",
       k13A + "A" + k13B + "B",
       {replaced(20, 1, 0.1), kept},
       "r0:0-13 e0:14-19 c1:0-13"},
      // A's 15th record ends at 13.5, before B's 14th: after B's 13th, unless
      // B was bound only after its 14th.
      {"after the record a stream was bound after",
       k13A + "A" + k13B + "BB",
       {replaced(15, -0.5), kept},
       "r0:0-13 c1:0-12 e0:14 c1:13-14"},
      {"bound later: not before the record it was bound after",
       k13A + "A" + k13B + "BB",
       {replaced(15, -0.5), boundLate},
       "r0:0-13 e0:14 c1:0-14"},
      {"one stream after another",
       k13A + "AAAAA" + k13B + "BBBBB",
       {replaced(20, 1, 0.5), kept},
       "r0:0-17 e0:18-19 c1:0-17"},
      // Both replaced streams' new records fall after the last record, in
      // order of time.
      {"two streams longer",
       k13A + k13B + "AB",
       {replaced(16, 1), replaced(16, 1.5)},
       "r0:0-12 r1:0-12 r0:13 r1:13 e0:14 e1:14 e0:15 e1:15"},
      {"a record with a time holds a new one back",
       k13A + k13B + "ABAB",
       {replaced(17, 0.1, 0.1), kept},
       "r0:0-12 c1:0-12 r0:13 c1:13 r0:14 e0:15-16 c1:14"},
      {"a stream of unknown rate holds none back",
       k13A + k13B + "ABAB",
       {replaced(17, 0.1, 0.1), kept},
       "r0:0-12 c1:0-12 r0:13 c1:13 r0:14 c1:14 e0:15-16",
       {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LikeStep> steps;
    std::string error;
    ASSERT_TRUE(planLikeLayout(reference(c.reference), c.rates, c.streams, &steps, &error))
        << error;
    EXPECT_EQ(runs(steps), c.expected);
    // Every slot is used once at most, in the reference's order.
    int64_t last = -1;
    for (const LikeStep& step : steps) {
      if (step.kind == LikeStepKind::kExtra) continue;
      EXPECT_GT(int64_t{step.reference}, last);
      last = step.reference;
    }
  }
}

TEST(LikeLayoutTest, RefusesAStreamTooShortToBind) {
  std::vector<LikeStep> steps;
  std::string error;
  EXPECT_FALSE(planLikeLayout(reference(k13A + k13B + "AB"), {1, 1},
                              {replaced(12), LikeStreamPlan{}}, &steps, &error));
  EXPECT_EQ(error,
            "stream 0 would have 12 records, fewer than the 13 in one run marrowgate needs "
            "to bind it");
}

// A planned container written as its records' streams in order, one letter
// a record as in reference(), every record copied; stream s carries id
// 0x10 (s + 1) unless `ids` gives a record another.
struct Planned {
  std::vector<LikeStep> steps;
  std::vector<uint32_t> counts;  // records by stream
  std::map<std::pair<uint32_t, uint32_t>, uint16_t> ids;

  Planned(const std::string& layout, std::map<std::pair<uint32_t, uint32_t>, uint16_t> given)
      : counts(26, 0), ids(std::move(given)) {
    for (const char c : layout) {
      if (c == ' ') continue;
      const auto stream = static_cast<uint32_t>(c - 'A');
      steps.push_back(
          {LikeStepKind::kCopy, static_cast<uint32_t>(steps.size()), stream, counts[stream]++});
    }
  }

  RecordHeader header(const LikeStep& step) const {
    RecordHeader header;
    const auto id = ids.find({step.stream, step.record});
    header.streamId =
        id != ids.end() ? id->second : static_cast<uint16_t>(0x10 * (step.stream + 1));
    header.payloadLength = 100;
    header.firstFlag = step.record == 0 ? 1 : 0;
    header.lastFlag = step.record + 1 == counts[step.stream] ? 1 : 0;
    header.sequenceNumber = step.record;
    return header;
  }
};

// The S shape: a stream whose first record carries the id of the stream
// right before it, which marrowgate would take as that stream's next
// record, is mended by moving that stream's records before the record, or
// the first run, in front of them; what cannot be mended so is refused.
TEST(LikeLayoutTest, ProvesAndMends) {
  const std::string k14A = k13A + "A";
  const struct Case {
    const char* name;
    std::string layout;
    std::map<std::pair<uint32_t, uint32_t>, uint16_t> ids;
    std::string expected;  // runs(), or the refusal
  } cases[] = {
      {"sound: as it is", k13A + k13B + "ABAB", {}, "c0:0-12 c1:0-12 c0:13 c1:13 c0:14 c1:14"},
      {"a stream that starts with another's id, not right after it: as it is",
       k14A + k13B + "CCCCCCCCCCCCCC",
       {{{2, 0}, 0x10}},
       "c0:0-13 c1:0-12 c2:0-13"},
      // A's last record before C's first, which carries A's id: it moves
      // before B's first run, whole.
      {"the S: A's last record before the run in front of it",
       k14A + k13B + "A" + "CCCCCCCCCCCCCC",
       {{{2, 0}, 0x10}},
       "c0:0-14 c1:0-12 c2:0-13"},
      // A's last records before C's first: they move before B's last record.
      {"its twin: A's records before B's record in front of them",
       k13A + k13B + "ABAA" + "CCCCCCCCCCCCCC",
       {{{2, 0}, 0x10}},
       "c0:0-12 c1:0-12 c0:13-15 c1:13 c2:0-13"},
      {"two places, each mended",
       k13A + "A" + k13B + "A" + "CCCCCCCCCCCCCC" + "DDDDDDDDDDDDD" + "C" + "EEEEEEEEEEEEEE",
       {{{2, 0}, 0x10}, {{4, 0}, 0x30}},
       "c0:0-14 c1:0-12 c2:0-14 c3:0-12 c4:0-13"},
      {"nothing in front to move before: refused",
       k13A + "BBBBBBBBBBBBBB",
       {{{1, 0}, 0x10}},
       "the first record of stream 1 would directly follow a record of stream 0 carrying the "
       "same id, 0x10, and marrowgate would take it as stream 0's (Bad seqno!)"},
      {"a broken first run: refused",
       "AAAAAAAAAAAA B A" + std::string("BBBBBBBBBBBB"),
       {},
       "marrowgate would not extract it whole: record 0 of stream 1: Bad seqno!"},
      // Marrowgate would take it in sequence, but as another stream's.
      {"a record carrying another stream's id: refused",
       k13A + k13B + "AB",
       {{{0, 13}, 0x20}},
       "marrowgate would not extract it whole: record 13 of stream 0: it would be taken as "
       "stream 1's"},
      {"an unknown id: refused",
       k13A + k13B + "A",
       {{{0, 13}, 0x50}},
       "marrowgate would not extract it whole: record 13 of stream 0: Stream 0x50 not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Planned planned(c.layout, c.ids);
    std::vector<LikeStep> steps = planned.steps;
    std::string error;
    const bool proved =
        proveLikeLayout([&](const LikeStep& step) { return planned.header(step); }, &steps, &error);
    EXPECT_EQ(proved ? runs(steps) : error, c.expected);
    if (!proved) {
      EXPECT_TRUE(steps == planned.steps) << "a refused layout is left as it was";
    }
  }
}

}  // namespace
}  // namespace marrowgate
