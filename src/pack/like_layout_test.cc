#include "pack/like_layout.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace marrowgate
