#include "pack/like_container.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/container_builder.h"

namespace marrowgate {
namespace {

using test::ContainerBuilder;
using test::Record;
using test::streamPage;

// Values 0 to n-1 of `rule` for a stream of n records.
std::vector<uint32_t> valuesFor(const WordRule& rule, size_t n) {
  std::vector<uint32_t> values;
  for (size_t k = 0; k < n; ++k) values.push_back(ruleValue(rule, k, n));
  return values;
}

// The rule five records follow, continued on seven and cut to three.
TEST(WordRuleTest, FindsTheRuleOfAStreamAndKeepsItOnAnotherLength) {
  using Values = std::vector<uint32_t>;
  constexpr uint32_t kAll = 0xFFFFFFFF;
  const struct {
    const char* name;
    Values values;
    Values seven;  // empty: no rule
    Values three;
    uint32_t mask = kAll;
    bool counts = true;
  } cases[] = {
      {"the same on every record", {5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5, 5}, {5, 5, 5}},
      {"all but the first", {9, 5, 5, 5, 5}, {9, 5, 5, 5, 5, 5, 5}, {9, 5, 5}},
      {"all but the last", {5, 5, 5, 5, 2}, {5, 5, 5, 5, 5, 5, 2}, {5, 5, 2}},
      {"all but the first and the last", {9, 5, 5, 5, 2}, {9, 5, 5, 5, 5, 5, 2}, {9, 5, 2}},
      {"a counter", {10, 13, 16, 19, 22}, {10, 13, 16, 19, 22, 25, 28}, {10, 13, 16}},
      {"a counter after a first of its own", {0, 7, 8, 9, 10}, {0, 7, 8, 9, 10, 11, 12}, {0, 7, 8}},
      {"a counter before a last of its own", {2, 4, 6, 8, 1}, {2, 4, 6, 8, 10, 12, 1}, {2, 4, 1}},
      {"a falling counter through 0",
       {20, 10, 0, 0xFFFFFFF6, 0xFFFFFFEC},
       {20, 10, 0, 0xFFFFFFF6, 0xFFFFFFEC, 0xFFFFFFE2, 0xFFFFFFD8},
       {20, 10, 0}},
      {"a 16-bit counter wrapping round in its width",
       {0xFFFE, 0xFFFF, 0, 1, 2},
       {0xFFFE, 0xFFFF, 0, 1, 2, 3, 4},
       {0xFFFE, 0xFFFF, 0},
       0xFFFF},
      {"three tag bits counting round", {6, 7, 0, 1, 2}, {6, 7, 0, 1, 2, 3, 4}, {6, 7, 0}, 7},
      {"bits past the mask left out", {0x105, 0x205, 5, 5}, {5, 5, 5, 5, 5, 5, 5}, {5, 5, 5}, 0xFF},
      {"one record", {7}, {7, 7, 7, 7, 7, 7, 7}, {7, 7, 7}},
      {"no record", {}, Values(7, 0), Values(3, 0)},
      {"scattered values", {1, 0, 0, 7, 0}, {}, {}},
      {"a value of its own in the middle", {5, 5, 9, 5, 5}, {}, {}},
      {"a counter that skips once", {1, 2, 3, 5, 6}, {}, {}},
      {"not counting: another value on each", {0, 1, 2, 3, 4}, {}, {}, kAll, false},
      {"not counting: but the first", {0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1}, {0, 1, 1}, kAll, false},
      {"not counting: two records", {0, 1}, {0, 1, 1, 1, 1, 1, 1}, {0, 1, 1}, kAll, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<WordRule> rule = findWordRule(c.values, c.mask, c.counts);
    ASSERT_EQ(rule.has_value(), !c.seven.empty());
    if (!rule) continue;
    Values masked = c.values;
    for (uint32_t& value : masked) value &= c.mask;
    EXPECT_EQ(valuesFor(*rule, c.values.size()), masked) << "the stream it was found in";
    EXPECT_EQ(valuesFor(*rule, 7), c.seven);
    EXPECT_EQ(valuesFor(*rule, 3), c.three);
  }
}

constexpr uint32_t kOldRecords = 16;
const std::string kFiller("\xCD\xAB\x03\x00", 4);

// The words of record k of output `output` in a stream of n records: the
// reference's, n = kOldRecords, where they follow rules, and what the new
// records carry where they follow none, 0.
RecordHeaderWords wordsOf(uint32_t output, uint32_t k, uint32_t n) {
  const bool first = k == 0;
  const bool last = k + 1 == n;
  const bool old = n == kOldRecords;
  RecordHeaderWords words;
  switch (output) {
    case 0:  // the same, all but the first, a counter, all but the first and the last
      words.word0 = 0x1234;
      words.tagLowBits = first ? 5 : 0;
      words.word20 = 1000 + 4 * k;
      words.word28 = first ? 7 : last ? 9 : 0;
      break;
    case 1:  // a 16-bit counter wrapping round, all but the last, none, a falling counter
      words.word0 = static_cast<uint16_t>(0xFFF0 + 3 * k);
      words.tagLowBits = last ? 6 : 2;
      words.word20 = old && (k == 5 || k == 9) ? 0xDEAD : 0;
      words.word28 = 0xFFFFFFFF - k;
      break;
    case 2:  // the same at offset 20 and 0 elsewhere
      words.word20 = 77;
      break;
    default:  // none at offsets 0 and 28 nor in the tag bits, a counter at 20
      words.word0 = old ? static_cast<uint16_t>(k * k) : 0;
      words.tagLowBits = old ? static_cast<uint16_t>(k % 3) : 0;
      words.word20 = 0x80000000 + k;
      words.word28 = old && k == 8 ? 1 : 0;
      break;
  }
  return words;
}

// The filler words before record k of output `output` in a stream of n
// records, the reference's, n = kOldRecords, where they follow a rule, and
// none where they follow none.
std::string fillersOf(uint32_t output, uint32_t k, uint32_t n) {
  const bool old = n == kOldRecords;
  switch (output) {
    case 0:  // before every record but the first
      return k == 0 ? "" : kFiller;
    case 1:  // two before records 2 and 7
      return old && (k == 2 || k == 7) ? kFiller + kFiller : "";
    case 2:  // before every fourth
      return old && k % 4 == 1 ? kFiller : "";
    default:
      return "";
  }
}

// A reference of four streams of kOldRecords records one after another,
// each carrying words as wordsOf and fillersOf give them, in a temporary
// file, read.
class CarryRecordWordsTest : public testing::Test {
 protected:
  void SetUp() override {
    ContainerBuilder container;
    for (uint32_t output = 0; output < 4; ++output) {
      const auto streamId = static_cast<uint16_t>(0x10 + 8 * output);
      for (uint32_t k = 0; k < kOldRecords; ++k) {
        container.raw(fillersOf(output, k, kOldRecords));
        const RecordHeaderWords words = wordsOf(output, k, kOldRecords);
        Record record = streamPage(streamId, k, kOldRecords);
        record.tagWord = static_cast<uint16_t>(streamId | words.tagLowBits);
        record.word0 = words.word0;
        record.word20 = words.word20;
        record.word28 = words.word28;
        container.add(record);
      }
    }
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
    const std::string& bytes = container.bytes();
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file_), bytes.size());
    ASSERT_EQ(std::fflush(file_), 0);
    std::rewind(file_);
    std::string error;
    ASSERT_TRUE(readReferenceContainer(file_, "ref.mediastream_s", &reference_, &error)) << error;
    ASSERT_EQ(reference_.streams.size(), 4u);
    slots_ = recordsByStream(reference_);
  }
  void TearDown() override {
    if (file_ != nullptr) std::fclose(file_);
  }

  // A replacement of output `output` with `count` records.
  ReplacementStream replacement(uint32_t output, size_t count) const {
    ReplacementStream stream;
    stream.packed.streamId = reference_.streams[output].streamId;
    for (size_t k = 0; k < count; ++k) holdPacket(nullptr, 0, -1, true, &stream.packed.stream);
    stream.packed.granules.assign(count, 0);
    return stream;
  }

  std::FILE* file_ = nullptr;
  ReferenceContainer reference_;
  std::vector<std::vector<uint32_t>> slots_;
};

// Each word and the filler words by the rule the old records follow, on a
// stream of another length; the old words exactly on one of the same
// length, whatever their rule; and one line on what follows none.
TEST_F(CarryRecordWordsTest, CarriesEachWordByItsRule) {
  const std::string kBoth =
      "the words at offset 20 of output 1's records, and the filler words before them, follow "
      "no rule pack knows: the new records carry 0, and those past the old ones' slots have no "
      "filler words";
  const std::string kWords =
      "the words at offsets 0 and 28 and the tag word's low bits of "
      "output 3's records follow no rule pack knows: the new records "
      "carry 0";
  const struct {
    uint32_t output;
    uint32_t count;
    std::string uncarried;
  } cases[] = {
      {0, kOldRecords, ""},
      {0, 20, ""},
      {0, 14, ""},
      {1, kOldRecords, ""},
      {1, 20, kBoth},
      {1, 14,
       "the words at offset 20 of output 1's records follow no rule pack knows: the new records "
       "carry 0"},
      {2, kOldRecords, ""},
      {2, 20,
       "the filler words before output 2's records follow no rule pack knows: its new records "
       "past the old ones' slots have no filler words"},
      {2, 14, ""},  // no record without a slot
      {3, kOldRecords, ""},
      {3, 20, kWords},
      {3, 14, kWords},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("output " + std::to_string(c.output) + ", " + std::to_string(c.count) +
                 " records");
    ReplacementStream stream = replacement(c.output, c.count);
    std::string uncarried = "left from before";
    std::string error;
    ASSERT_TRUE(carryRecordWords(file_, reference_, slots_[c.output], &stream, &uncarried, &error))
        << error;
    EXPECT_EQ(uncarried, c.uncarried);
    ASSERT_EQ(stream.words.size(), c.count);
    ASSERT_EQ(stream.fillers.size(), c.count);
    for (uint32_t k = 0; k < c.count; ++k) {
      SCOPED_TRACE("record " + std::to_string(k));
      const RecordHeaderWords expected = wordsOf(c.output, k, c.count);
      EXPECT_EQ(stream.words[k].word0, expected.word0);
      EXPECT_EQ(stream.words[k].tagLowBits, expected.tagLowBits);
      EXPECT_EQ(stream.words[k].word20, expected.word20);
      EXPECT_EQ(stream.words[k].word28, expected.word28);
      // A record in a slot has the slot's filler words, written from the reference.
      const std::string fillers(stream.fillers[k].begin(), stream.fillers[k].end());
      EXPECT_EQ(fillers, k < kOldRecords ? "" : fillersOf(c.output, k, c.count));
    }
  }
}

// A reference whose header no longer says what was indexed is not read on.
TEST_F(CarryRecordWordsTest, AReferenceChangedSinceItWasIndexedIsRefused) {
  const uint64_t header = reference_.records[slots_[1][3]].headerOffset;
  ASSERT_EQ(std::fseek(file_, static_cast<long>(header + kGranuleOffset), SEEK_SET), 0);
  std::fputc(0x7F, file_);
  ASSERT_EQ(std::fflush(file_), 0);
  ReplacementStream stream = replacement(1, 20);
  std::string uncarried;
  std::string error;
  EXPECT_FALSE(carryRecordWords(file_, reference_, slots_[1], &stream, &uncarried, &error));
  EXPECT_EQ(error, kReferenceChanged);
}

}  // namespace
}  // namespace marrowgate
