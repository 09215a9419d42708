/*
 * Checks withThousands on a table of values from 0 to the largest uint64_t, with 999 and 1000 on
 * either side of the first comma.
 */
#include "util/number_format.h"

#include <gtest/gtest.h>

namespace marrowgate {
namespace {

TEST(NumberFormatTest, GroupsThousandsWithCommas) {
  const struct {
    uint64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {44100, "44,100"},
      {192000, "192,000"},
      {1234567, "1,234,567"},
      {18446744073709551615u, "18,446,744,073,709,551,615"},
  };
  // The value is streamed because all rows share this one check, so a failure names its row.
  for (const auto& c : cases) EXPECT_EQ(withThousands(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace marrowgate
