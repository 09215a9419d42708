#include "extract/progress_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace marrowgate {
namespace {

TEST(ProgressMeterTest, SaysHowFarHowFastAndHowLong) {
  const struct {
    uint64_t done, total;
    double seconds;
    std::string text;
  } cases[] = {
      {0, 1000, 0, "  0%  0.0 MB/s"},
      {50'000'000, 200'000'000, 2, " 25%  25.0 MB/s  0:06 left"},
      {999'000'000, 1'000'000'000, 9.99, "100%  100.0 MB/s  0:00 left"},
      {1'000'000'000, 1'000'000'000, 10, "100%  100.0 MB/s  0:00 left"},
      // Read past the length it had at the start (a file still growing).
      {300, 200, 1, "100%  0.0 MB/s  0:00 left"},
      {10'000'000, 7'210'000'000, 1, "  0%  10.0 MB/s  12:00 left"},
      // A pipe: no length.
      {12'345'678, 0, 2, "12.3 MB read  6.2 MB/s"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(progressText(test.done, test.total, test.seconds), test.text)
        << test.done << " of " << test.total;
  }
}

// What the meter wrote to a file standing in for the terminal.
std::string shown(std::FILE* terminal) {
  std::string text(static_cast<size_t>(std::ftell(terminal)), '\0');
  std::rewind(terminal);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), terminal), text.size());
  std::fseek(terminal, 0, SEEK_END);  // the meter writes on from there
  return text;
}

TEST(ProgressMeterTest, ShowsAfterASecondAndClearsItsLine) {
  using std::chrono::milliseconds;
  std::FILE* terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  const ProgressMeter::Clock::time_point start{};
  ProgressMeter meter(terminal, 100'000'000, start);
  meter.update(10'000'000, start + milliseconds(900));  // too soon
  EXPECT_EQ(shown(terminal), "");
  meter.update(20'000'000, start + milliseconds(1000));
  EXPECT_EQ(shown(terminal), "\r 20%  20.0 MB/s  0:04 left");
  meter.update(30'000'000, start + milliseconds(1100));  // too soon after
  meter.update(99'000'000, start + milliseconds(1250));
  EXPECT_EQ(shown(terminal), "\r 20%  20.0 MB/s  0:04 left\r 99%  79.2 MB/s  0:00 left");
  meter.clear();
  const std::string cleared = "\r" + std::string(26, ' ') + "\r";
  EXPECT_TRUE(shown(terminal).ends_with(cleared));
  std::fclose(terminal);
}

// Looks that come a little more often than the beat, as at blocks read,
// still show four lines a second; after a long wait, one line, not a burst.
TEST(ProgressMeterTest, KeepsToFourLinesASecond) {
  using std::chrono::milliseconds;
  std::FILE* terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  const ProgressMeter::Clock::time_point start{};
  ProgressMeter meter(terminal, 0, start);
  auto lines = [&] {
    const std::string text = shown(terminal);
    return std::count(text.begin(), text.end(), '\r');
  };
  for (int look = 0; look <= 12; ++look)
    meter.update(1000, start + milliseconds(1000 + 160 * look));
  EXPECT_EQ(lines(), 8);  // from 1 s to 2.92 s
  meter.update(1000, start + milliseconds(5000));
  meter.update(1000, start + milliseconds(5010));
  EXPECT_EQ(lines(), 9);
  std::fclose(terminal);
}

}  // namespace
}  // namespace marrowgate
