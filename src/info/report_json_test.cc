// What marrowgate-info's JSON says marrowgate-pack does with each stream,
// from its codec's row, so that the page reads it instead of a list of its
// own; the text table shows none of it.

#include <gtest/gtest.h>

#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "info/container_report.h"

namespace marrowgate {
namespace {

TEST(ReportJsonTest, EachStreamSaysWhetherPackPacksAndEncodesIt) {
  struct {
    Codec codec;
    bool packable;
    bool encodable;
  } streams[] = {
      {Codec::kVorbis, true, true},   {Codec::kOpus, true, true},
      {Codec::kFlac, false, false},   {Codec::kSpeex, false, false},
      {Codec::kTheora, false, false}, {Codec::kUnknown, false, false},
  };
  ContainerReport report;
  report.inputPath = "bank";
  for (const auto& stream : streams) {
    StreamReport& entry = report.streams.emplace_back();
    entry.output = report.streams.size() - 1;
    entry.stats.codec.codec = stream.codec;
  }
  const nlohmann::json json = nlohmann::json::parse(formatJson(report));
  ASSERT_EQ(json["streams"].size(), std::size(streams));
  for (size_t i = 0; i < std::size(streams); ++i) {
    SCOPED_TRACE(codecName(streams[i].codec));
    const nlohmann::json& entry = json["streams"][i];
    EXPECT_EQ(entry["codec"], codecName(streams[i].codec));
    ASSERT_TRUE(entry["packable"].is_boolean());
    ASSERT_TRUE(entry["encodable"].is_boolean());
    EXPECT_EQ(entry["packable"], streams[i].packable);
    EXPECT_EQ(entry["encodable"], streams[i].encodable);
  }
  const std::string text = formatText(report);
  EXPECT_EQ(text.find("packable"), std::string::npos) << text;
  EXPECT_EQ(text.find("encodable"), std::string::npos) << text;
}

}  // namespace
}  // namespace marrowgate
