#include "platform/path_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/file_identity.h"

namespace marrowgate {
namespace {

namespace fs = std::filesystem;

// Windows folds every letter by its own table, POSIX a few alphabets; each
// keeps apart what differs by more than case.
TEST(PathNamesTest, FoldsNamesThatDifferInCaseAlone) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Music.ms", "music.ms", true},
      {"MUSIC.MS_0.OGG", "music.ms_0.ogg", true},
      {"\xC3\x89t\xC3\xA9.ms", "\xC3\xA9T\xC3\x89.ms", true},                // Été, éTÉ
      {"\xCE\xA3\xCE\xBF\xCF\x86.ms", "\xCF\x83\xCE\x9F\xCE\xA6.ms", true},  // Σοφ, σΟΦ
      {"\xD0\x96\xD0\x81.ms", "\xD0\xB6\xD1\x91.ms", true},                  // ЖЁ, жё
      {"a.ms", "b.ms", false},
      {"a.ms", "a.ms ", false},
      {"\xC3\x97.ms", "\xC3\xB7.ms", false},  // × and ÷ are no letters
      {"[.ms", "{.ms", false},                // 0x20 apart, not letters
  };
  for (const auto& test : cases) {
    EXPECT_EQ(caseFoldedName(test.a) == caseFoldedName(test.b), test.same)
        << test.a << " and " << test.b;
  }
}

// The folder is asked as the system answers for its own files: a file's
// name in capitals reaches it exactly where names fold. Nothing is left.
TEST(PathNamesTest, AsksAFolderWhetherItsNamesFoldCase) {
  const fs::path folder =
      fs::temp_directory_path() /
      ("marrowgate-names-" +
       std::to_string(fs::file_time_type::clock::now().time_since_epoch().count()));
  ASSERT_TRUE(fs::create_directory(folder));
  std::ofstream(folder / "probe").put('x');
  const std::optional<FileFacts> small = factsAt((folder / "probe").string(), false);
  const std::optional<FileFacts> capitals = factsAt((folder / "PROBE").string(), false);
  ASSERT_TRUE(small.has_value());
  const bool folds = capitals && capitals->identity == small->identity;
  fs::remove(folder / "probe");

  EXPECT_EQ(namesFoldCase(folder.string()), folds);
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove(folder);
}

TEST(PathNamesTest, TellsTheFolderOfAPath) {
  EXPECT_EQ(folderOf("b.ms"), "");
  EXPECT_EQ(folderOf("a/b.ms"), "a/");
  EXPECT_EQ(folderOf(pathInFolder("out", "b.ms")), pathInFolder("out", ""));
}

}  // namespace
}  // namespace marrowgate
