/*
 * Runs assignGranules over two tables of short packet lists, one of streams it lays out and one of
 * streams it refuses. The accepted cases compare every position, and the refused ones how the
 * error begins. Two small builders make the packets, so that a row shows only durations, page
 * positions and which packet ends its page.
 */
#include "pack/granules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace marrowgate {
namespace {

// The duration stays 0: assignGranules passes over headers before it uses one, and leaves their
// granule at 0.
PacketTiming header(int64_t pageGranule = -1, bool endsPage = false) {
  return {.pageGranule = pageGranule, .header = true, .endsPage = endsPage};
}
// An audio packet of `duration` samples, on a page with granule position
// `pageGranule`, which is its own when `endsPage`.
PacketTiming audio(int32_t duration, int64_t pageGranule, bool endsPage) {
  return {.pageGranule = pageGranule, .duration = duration, .endsPage = endsPage};
}

// Counted back from 704, the last packet gets 704, the one before it 704 - 576 = 128 and the first
// 128 - 128 = 0. The short Opus sound would start at 2000 - 2880 = -880 that way, but its page is
// the last, so it is counted forward: 960, 1920, then 2880 cut to 2000.
TEST(GranulesTest, EachPacketGetsThePositionItEndsAt) {
  struct {
    const char* name;
    std::vector<PacketTiming> packets;
    // One for each packet, headers included, at the packet's own index.
    std::vector<int64_t> granules;
  } cases[] = {
      {"one packet per page keeps the pages' positions",
       {header(0, true), audio(0, 0, true), audio(960, 960, true), audio(960, 1920, true)},
       {0, 0, 960, 1920}},
      // Vorbis's first audio packet adds nothing; backward from the page's 704.
      {"start of the stream, counted back from the first position",
       {header(), header(), header(0, true), audio(0, 704, false), audio(128, 704, false),
        audio(576, 704, true)},
       {0, 0, 0, 0, 128, 704}},
      {"a stream starting later keeps its offset",
       {header(0, true), audio(100, 1300, false), audio(200, 1300, true)},
       {0, 1100, 1300}},
      {"counted forward after a known position",
       {audio(0, 0, true), audio(576, 2304, false), audio(704, 2304, false),
        audio(1024, 2304, true)},
       {0, 576, 1280, 2304}},
      // The last page's position trims the end: packets before the last stay
      // where they end, but never past the page's position.
      {"end trimmed within the last packet",
       {audio(0, 0, true), audio(100, 150, false), audio(100, 150, true)},
       {0, 100, 150}},
      {"end trimmed beyond the last packet",
       {audio(0, 0, true), audio(100, 50, false), audio(100, 50, true)},
       {0, 50, 50}},
      {"a packet ending on a page without a position of its own",
       {audio(0, 0, true), audio(960, -1, false), audio(960, 1920, true)},
       {0, 960, 1920}},
      // A short sound has all its audio on its last page, whose position
      // trims its end: counted forward from 0.
      {"a short Opus sound on its last page",
       {header(0, true), header(0, true), audio(960, 2000, false), audio(960, 2000, false),
        audio(960, 2000, true)},
       {0, 0, 960, 1920, 2000}},
      {"a short Vorbis sound on its last page",
       {header(0, true), header(), header(0, true), audio(0, 700, false), audio(576, 700, false),
        audio(576, 700, true)},
       {0, 0, 0, 0, 576, 700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> granules;
    std::string error;
    // A refusal ends the whole test here, while a wrong position below lets the later cases run.
    ASSERT_TRUE(assignGranules(c.packets, &granules, &error)) << error;
    EXPECT_EQ(granules, c.granules);
  }
}

// In the first case counting back gives 1000, then 40, then a start at -920; a packet still
// follows that page, so the forward count of a short sound does not apply. In the last, the
// position is already the largest, which leaves room for 0 samples where 960 are to be added.
TEST(GranulesTest, RefusesWhatHasNoPositionOfItsOwn) {
  struct {
    const char* name;
    std::vector<PacketTiming> packets;
    const char* error;
  } cases[] = {
      {"start trimmed by the first page",
       {header(0, true), audio(960, 1000, false), audio(960, 1000, true), audio(960, 1960, true)},
       "starts 920 samples before granule position 0"},
      {"no page with a position after the last packets",
       {header(0, true), audio(960, -1, false), audio(960, -1, false)},
       "packet 1 ends on no page with a granule position"},
      {"a negative position from a damaged page",
       {header(0, true), audio(960, std::numeric_limits<int64_t>::min(), true)},
       "packet 1 ends on a page with the negative granule position"},
      {"durations past the largest position",
       {header(0, true), audio(960, std::numeric_limits<int64_t>::max(), true),
        audio(960, -1, false)},
       "packet 2 ends past the largest granule position"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> granules;
    std::string error;
    EXPECT_FALSE(assignGranules(c.packets, &granules, &error));
    // Only the beginning is compared, so a case may leave out what follows, such as the negative
    // number itself.
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
  }
}

}  // namespace
}  // namespace marrowgate
