/*
 * Checks wildcard matching and path expansion against tables of cases, without reading a real
 * folder. The first test runs each pattern and name through wildcardMatches under both case rules.
 * The second gives expandPattern a lister backed by a map, so the folder strings it builds must
 * equal the map's keys exactly, separators included. The checks are non-fatal and print their
 * row's pattern, so one run shows every row that breaks.
 */
#include "platform/wildcards.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace marrowgate {
namespace {

// The rows with two stars test the backtracking: in "a*b*c" against "aXbYbZc" the second '*' grows
// one character at a time until it holds "YbZ" and 'c' matches. Without the final 'c' the name
// runs out first and the match fails.
TEST(WildcardsTest, MatchesAsAShellDoes) {
  const struct {
    const char* pattern;
    const char* name;
    bool sensitive;    // with NameCase::kSensitive
    bool insensitive;  // with NameCase::kInsensitive
  } cases[] = {
      {"*", "ui.mediastream_s", true, true},
      {"*.mediastream_s", "ui.mediastream_s", true, true},
      {"*.mediastream_s", "ui.mediastream_s_0.ogg", false, false},
      {"*.MediaStream_S", "ui.mediastream_s", false, true},
      {"?i.ms", "ui.ms", true, true},
      {"?i.ms", "i.ms", false, false},
      {"?.ms", "é.ms", true, true},  // one character, two bytes of UTF-8
      {"??.ms", "é.ms", false, false},
      {"*_?.ogg", "a_b_1.ogg", true, true},
      {"a*b*c", "aXbYbZc", true, true},
      {"a*b*c", "aXbYbZ", false, false},
      {"**", "", true, true},
      {"", "", true, true},
      {"", "a", false, false},
      {"abc", "abc", true, true},
      {"abc", "abd", false, false},
      {"*", ".hidden", false, false},  // a leading dot is matched by a dot
      {".*", ".hidden", true, true},
      {"?hidden", ".hidden", false, false},
      {"É.ms", "é.ms", false, false},  // letters beyond ASCII keep their case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcardMatches(c.pattern, c.name, NameCase::kSensitive), c.sensitive)
        << c.pattern << " " << c.name;
    EXPECT_EQ(wildcardMatches(c.pattern, c.name, NameCase::kInsensitive), c.insensitive)
        << c.pattern << " " << c.name;
  }
}

TEST(WildcardsTest, ExpandsEveryPartOfAPathInNameOrder) {
  // The folders by name as the lister is asked for them.
  const std::map<std::string, std::vector<std::string>> folders = {
      {"", {"Banks", "a.ms", "b.ms", "b.ogg", "notes.txt"}},
      {"Z:\\Game\\", {"Sound Banks", "readme.txt"}},
      {"Z:\\Game\\Sound Banks\\", {"Music.ms", "UI.MS", "ui.ms_0.ogg"}},
      {"Banks/", {"one", "two"}},
      {"Banks/one/", {"x.ms"}},
      {"Banks/two/", {"x.ms", "y.ms"}},
      {"C:", {"c.ms"}},
  };
  const FolderLister list = [&](const std::string& folder, std::vector<std::string>* names) {
    const auto found = folders.find(folder);
    if (found == folders.end()) return false;
    *names = found->second;
    return true;
  };
  const struct {
    const char* pattern;
    // Compared as a whole, so order counts; expandPattern does not sort, and the map's names must
    // be listed in byte order.
    std::vector<std::string> paths;
  } cases[] = {
      {"*.ms", {"a.ms", "b.ms"}},
      {"b.*", {"b.ms", "b.ogg"}},
      {"?.ms", {"a.ms", "b.ms"}},
      {"Z:\\Game\\Sound Banks\\*.ms",
       {"Z:\\Game\\Sound Banks\\Music.ms", "Z:\\Game\\Sound Banks\\UI.MS"}},
      {"Z:\\Game\\*\\ui.*", {"Z:\\Game\\Sound Banks\\UI.MS", "Z:\\Game\\Sound Banks\\ui.ms_0.ogg"}},
      {"Banks/*/x.ms", {"Banks/one/x.ms", "Banks/two/x.ms"}},
      {"Banks/*/y.ms", {"Banks/two/y.ms"}},
      {"Banks/t*/*", {"Banks/two/x.ms", "Banks/two/y.ms"}},
      {"C:*.ms", {"C:c.ms"}},
      {"*.wav", {}},
      {"Nowhere/*.ms", {}},
      {"a.ms", {"a.ms"}},  // no wildcard: as it is, found or not
      {"gone.ms", {"gone.ms"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expandPattern(c.pattern, NameCase::kInsensitive, list), c.paths) << c.pattern;
  }
  // Case tells names apart where the system does.
  EXPECT_EQ(expandPattern("Z:\\Game\\Sound Banks\\*.ms", NameCase::kSensitive, list),
            std::vector<std::string>{"Z:\\Game\\Sound Banks\\Music.ms"});
}

}  // namespace
}  // namespace marrowgate
