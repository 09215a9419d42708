#include "output/open_file_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate {
namespace {

namespace fs = std::filesystem;

class OpenFileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE((folder_ = test::makeTemporaryFolder("cache")).empty()); }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(size_t output) const {
    return test::outputPath((folder_ / "out").string(), output);
  }

  fs::path folder_;
};

TEST_F(OpenFileCacheTest, ClosesTheOutputUnusedTheLongest) {
  OwnedFiles owned;
  OpenFileCache cache(3, owned);
  for (size_t output = 0; output < 4; ++output) EXPECT_EQ(cache.add(path(output)), output);
  for (size_t output : {2, 0, 1}) {
    ASSERT_EQ(cache.open(output), OutputFile::OpenResult::kOpened);
  }
  EXPECT_TRUE(cache.full());
  EXPECT_EQ(cache.leastRecentlyUsed(), 2u);
  cache.use(2);
  EXPECT_EQ(cache.leastRecentlyUsed(), 0u);
  ASSERT_TRUE(cache.close(0));
  EXPECT_FALSE(cache.isOpen(0));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.leastRecentlyUsed(), 1u);
  EXPECT_TRUE(cache.close(0));  // already closed
  EXPECT_EQ(cache.size(), 2u);
  ASSERT_EQ(cache.open(3), OutputFile::OpenResult::kOpened);
  cache.discard(1);
  EXPECT_FALSE(cache.isOpen(1));
  EXPECT_EQ(cache.leastRecentlyUsed(), 2u);
  cache.shrinkToSize();  // the system refused a third file
  EXPECT_EQ(cache.capacity(), 2u);
  EXPECT_TRUE(cache.full());
}

// The first open creates the file, emptying what was there; every later one
// appends to it, and only while it is the file created and left unchanged.
TEST_F(OpenFileCacheTest, CreatesOnceThenAppends) {
  test::writeFile(path(0), "old bytes");
  OwnedFiles owned;
  OpenFileCache cache(1, owned);
  cache.add(path(0));
  EXPECT_FALSE(cache.created(0));
  ASSERT_EQ(cache.open(0), OutputFile::OpenResult::kOpened);
  EXPECT_TRUE(cache.created(0));
  const uint8_t first[] = {'a', 'b'};
  ASSERT_TRUE(cache.use(0).write(first, sizeof(first)));
  ASSERT_TRUE(cache.close(0));
  ASSERT_EQ(cache.open(0), OutputFile::OpenResult::kOpened);
  const uint8_t second[] = {'c'};
  ASSERT_TRUE(cache.use(0).write(second, sizeof(second)));
  ASSERT_TRUE(cache.close(0));
  EXPECT_EQ(test::readFile(path(0)), "abc");

  test::writeFile(path(0), "theirs");  // replaced while closed
  EXPECT_EQ(cache.open(0), OutputFile::OpenResult::kFailed);
  EXPECT_FALSE(cache.isOpen(0));
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(test::readFile(path(0)), "theirs");
}

TEST_F(OpenFileCacheTest, AnOutputThatCannotBeCreatedIsNeitherCreatedNorOpen) {
  fs::create_directory(path(0));
  OwnedFiles owned;
  OpenFileCache cache(2, owned);
  cache.add(path(0));
  EXPECT_EQ(cache.open(0), OutputFile::OpenResult::kFailed);
  EXPECT_FALSE(cache.created(0));
  EXPECT_FALSE(cache.isOpen(0));
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(fs::is_directory(path(0)));
}

// A name that reaches a file the run owns, by a link or through a folder's
// second name, is refused with the file's name, and the file keeps its
// bytes; every output created joins the run's files, for the next cache. A
// file no longer at the name it was noted by is no longer the run's.
TEST_F(OpenFileCacheTest, NeverCreatesAnOutputOverAFileTheRunOwns) {
  const std::string input = (folder_ / "in.ms").string();
  test::writeFile(input, "container");
  fs::create_hard_link(input, path(0));
  fs::create_directory_symlink(folder_, folder_ / "again");
  OwnedFiles owned;
  owned.add(factsAt(input, true)->identity, OwnedFile::Kind::kInput, input);
  // A file noted under a name that now holds another: its identity is free
  // to be another file's, as after the file was removed.
  test::writeFile(path(2), "");
  test::writeFile((folder_ / "other").string(), "");
  owned.add(factsAt(path(2), false)->identity, OwnedFile::Kind::kOutput,
            (folder_ / "other").string());

  OpenFileCache first(3, owned);
  first.add(path(0));
  first.add(path(1));
  first.add(path(2));
  EXPECT_EQ(first.open(2), OutputFile::OpenResult::kOpened);
  EXPECT_EQ(first.open(0), OutputFile::OpenResult::kOwned);
  ASSERT_NE(first.ownedAtName(0), nullptr);
  EXPECT_EQ(first.ownedAtName(0)->kind, OwnedFile::Kind::kInput);
  EXPECT_EQ(first.ownedAtName(0)->name, input);
  EXPECT_FALSE(first.created(0));
  EXPECT_FALSE(first.isOpen(0));
  ASSERT_EQ(first.open(1), OutputFile::OpenResult::kOpened);
  EXPECT_EQ(first.ownedAtName(1), nullptr);
  const uint8_t bytes[] = {'o', 'k'};
  ASSERT_TRUE(first.use(1).write(bytes, sizeof(bytes)));
  ASSERT_TRUE(first.closeForGood(1));

  OpenFileCache second(2, owned);
  second.add(test::outputPath((folder_ / "again" / "out").string(), 1));
  EXPECT_EQ(second.open(0), OutputFile::OpenResult::kOwned);
  ASSERT_NE(second.ownedAtName(0), nullptr);
  EXPECT_EQ(second.ownedAtName(0)->kind, OwnedFile::Kind::kOutput);
  EXPECT_EQ(second.ownedAtName(0)->name, path(1));
  EXPECT_EQ(test::readFile(input), "container");
  EXPECT_EQ(test::readFile(path(1)), "ok");
  EXPECT_TRUE(first.confirm(1));
}

}  // namespace
}  // namespace marrowgate
