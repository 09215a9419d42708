#include "output/output_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace marrowgate {
namespace {

// The one place the names are spelled out: a change to them is a change of
// what the programs promise (the man pages and README say them), and every
// other test finds outputs through test::outputPath.
TEST(OutputNamesTest, NamesAnOutputAfterItsPrefixAndNumber) {
  const struct {
    std::string_view prefix;
    size_t number;
    std::string_view name;
  } cases[] = {
      {"box.ms", 0, "box.ms_0.ogg"},
      {"box.ms", 12, "box.ms_12.ogg"},
      {"out/x.mediastream_s", 8191, "out/x.mediastream_s_8191.ogg"},
      {"a_1.ogg", 3, "a_1.ogg_3.ogg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outputName(c.prefix, c.number), c.name);
    EXPECT_EQ(prefixOfOutputName(c.name), std::optional<std::string_view>(c.prefix));
  }
  EXPECT_EQ(outputNamePattern("out/box.ms"), "out/box.ms_N.ogg");
}

TEST(OutputNamesTest, TellsNoPrefixOfWhatNoOutputIsNamed) {
  for (const std::string_view name : {"box.ms", "box.ms_.ogg", "box.ms_1.oga", "box.ms_1a.ogg",
                                      "box.ms_N.ogg", "box.ms-1.ogg", "1.ogg", ".ogg", ""}) {
    EXPECT_EQ(prefixOfOutputName(name), std::nullopt) << name;
  }
}

TEST(OutputNamesTest, AnnouncesAnOutputWithItsControlBytesEscaped) {
  EXPECT_EQ(writingOggLine("box.ms_0.ogg"), "Writing Ogg to box.ms_0.ogg");
  EXPECT_EQ(writingOggLine("a\nb_1.ogg"), "Writing Ogg to a\\nb_1.ogg");
}

}  // namespace
}  // namespace marrowgate
