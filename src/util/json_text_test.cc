#include "util/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace marrowgate {
namespace {

TEST(JsonTextTest, WritesStringsAsJsonReadsThem) {
  const struct {
    std::string value;
    std::string json;
  } cases[] = {
      {"", R"("")"},
      {"a.ms_0.ogg", R"("a.ms_0.ogg")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\x.ms", R"("C:\\x.ms")"},
      {"a\nb\tc\r", R"("a\nb\tc\r")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("z\0z", 3), R"("z\u0000z")"},
      // UTF-8 as it is, up to the four-byte forms.
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\""},
      // What is not UTF-8 becomes U+FFFD, a byte at a time: a lone
      // continuation, a Latin-1 byte, an overlong form, a surrogate, a cut
      // sequence, a code point past U+10FFFF.
      {"\x80", "\"\xEF\xBF\xBD\""},
      {"caf\xE9", "\"caf\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& test : cases) {
    std::string text = "[";
    appendJsonString(text, test.value);
    EXPECT_EQ(text, "[" + test.json) << test.value;
  }
}

}  // namespace
}  // namespace marrowgate
