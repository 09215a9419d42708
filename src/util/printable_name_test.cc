/*
 * Checks name escaping from both sides: printable bytes come through unchanged and control bytes
 * turn into backslash escapes, both in a new string and when appended to a line.
 */
#include "util/printable_name.h"

#include <gtest/gtest.h>

#include <string>

namespace marrowgate {
namespace {

TEST(PrintableNameTest, KeepsEveryPrintableByteAsItIs) {
  // One literal is split after \xa9 because the hex escape would otherwise take the following "e"
  // as another digit.
  const std::string names[] = {
      "x.mediastream_s_0.ogg",
      "C:\\Users\\me\\sons\\x_0.ogg",  // backslashes are a path's
      "Mus\xc3\xa9"
      "e/\xe6\x97\xa5\xe6\x9c\xac.ogg",  // UTF-8
      "\xff\xfe not UTF-8 at all",       // bytes above 0x7f
      " ~!\"#$%&'()*+,-./:;<=>?@[]^_`{|}",
  };
  for (const std::string& name : names) EXPECT_EQ(printableName(name), name);
}

TEST(PrintableNameTest, EscapesEveryControlByte) {
  const struct {
    std::string name;
    std::string printed;
  } cases[] = {
      {"z\nDone!", "z\\nDone!"},
      {"a\tb\rc", "a\\tb\\rc"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"\x1f\x7f", "\\x1f\\x7f"},
  };
  for (const auto& c : cases) EXPECT_EQ(printableName(c.name), c.printed) << c.printed;
  // Tries each of the 32 values below 0x20 alone, so none can slip through raw.
  for (int byte = 0; byte < 0x20; ++byte) {
    const std::string printed = printableName(std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(printed.front(), '\\') << byte;
    // The length 4 is given because the set begins with a NUL and would otherwise be empty.
    EXPECT_EQ(printed.find_first_of(std::string("\x00\n\r\x1b", 4)), std::string::npos) << byte;
  }
}

TEST(PrintableNameTest, AppendsAfterWhatTheLineHolds) {
  std::string line = "error opening ";
  appendPrintableName(line, "a\nb");
  EXPECT_EQ(line, "error opening a\\nb");
}

}  // namespace
}  // namespace marrowgate
