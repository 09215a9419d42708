/*
 * Checks which texts OutputList accepts, what the accepted ones hold, and that a default list
 * holds every output.
 */
#include "extract/output_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marrowgate {
namespace {

// The cases include overlap and disorder: "7,0-1,1" names 1 twice. 8191 lies beyond the twelve
// numbers tried, so its row is empty and it is checked separately.
TEST(OutputListTest, TakesNumbersAndRanges) {
  const struct {
    std::string text;
    std::vector<size_t> chosen;  // every number below 12 the list holds
  } cases[] = {
      {"0", {0}},   {"0,3", {0, 3}}, {"2-5", {2, 3, 4, 5}}, {"7,0-1,1", {0, 1, 7}},
      {"4-4", {4}}, {"8191", {}},
  };
  for (const auto& test : cases) {
    const std::optional<OutputList> list = OutputList::parse(test.text);
    ASSERT_TRUE(list) << test.text;
    EXPECT_FALSE(list->everyOutput());
    std::vector<size_t> chosen;
    for (size_t number = 0; number < 12; ++number) {
      if (list->contains(number)) chosen.push_back(number);
    }
    EXPECT_EQ(chosen, test.chosen) << test.text;
  }
  EXPECT_EQ(OutputList::parse("7,0-1")->largest(), 7u);
  EXPECT_TRUE(OutputList::parse("8191")->contains(8191));
}

// 8191 is accepted above and 8192 refused here, which pins the limit from both sides; the longest
// number overflows size_t.
TEST(OutputListTest, RefusesWhatIsNoList) {
  for (const char* text : {"", ",", "1,", ",1", "a", "1a", "-1", "1-", "5-2", "1--2", "1 ,2", "+1",
                           "8192", "0-8192", "99999999999999999999"}) {
    EXPECT_FALSE(OutputList::parse(text)) << text;
  }
}

TEST(OutputListTest, EveryOutputWhenNoneWasAskedFor) {
  const OutputList every;
  EXPECT_TRUE(every.everyOutput());
  EXPECT_TRUE(every.contains(0));
  EXPECT_TRUE(every.contains(8191));
}

}  // namespace
}  // namespace marrowgate
