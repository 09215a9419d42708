/*
 * Runs inputKindOf over a table of input starts, each paired with the kind it must give, text on
 * both sides of the 512-byte limit included.
 */
#include "container/input_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace marrowgate {
namespace {

// Only a start no container has is taken for another kind of file; text
// must be printable UTF-8 in lines throughout the bytes judged.
TEST(InputKindTest, FromTheFirstBytes) {
  // In the cut character case, 2 + 509 bytes make 0xC3 the 512th byte and leave 0xBC unjudged.
  const struct {
    const char* name;
    // Starts holding a NUL pass their length: without it the Ogg one would keep 4 of its 6 bytes.
    std::string bytes;
    InputKind kind;
  } cases[] = {
      {"Ogg page", std::string("OggS\0\2", 6), InputKind::kOgg},
      {"WAVE", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), InputKind::kWave},
      {"RIFF of no WAVE", std::string("RIFF\x24\0\0\0AVI LIST", 16), InputKind::kContainer},
      {"UTF-8 lines",
       "Gr\xC3\xBC\xC3\x9F"
       "e\r\nzwei\n",
       InputKind::kText},
      {"tab and form feed", "a\tb\fc\n", InputKind::kText},
      {"no line end", "one line", InputKind::kContainer},
      {"a control byte", "bell\a\n", InputKind::kContainer},
      {"an overlong sequence", "\xC0\xAF\n", InputKind::kContainer},
      {"a byte UTF-8 never has", "\xFF\n", InputKind::kContainer},
      {"a lone continuation byte", "\x80\n", InputKind::kContainer},
      {"a character cut by the bytes judged", "a\n" + std::string(509, 'a') + "\xC3\xBC",
       InputKind::kText},
      {"binary past the bytes judged", "a\n" + std::string(600, 'a') + '\1', InputKind::kText},
      {"empty", "", InputKind::kContainer},
  };
  for (const auto& c : cases) {
    // A failed EXPECT_EQ lets the loop go on, so each failure must name its case.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inputKindOf({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()}),
              c.kind);
  }
}

}  // namespace
}  // namespace marrowgate
