/*
 * Drives OpenFileCache against real files in a temporary folder, one cache per test. The first
 * test follows the order of use through opens, uses, closes and a discard, reading it back with
 * leastRecentlyUsed(). The others write through use() and read the disk afterwards, or make an
 * open fail and check that the cache's count and flags stay as they were.
 */
#include "app/open_file_cache.h"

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
  // Each cache is local to its test's body, so its files are closed before the folder goes.
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(size_t output) const {
    return test::outputPath((folder_ / "out").string(), output);
  }

  fs::path folder_;
};

TEST_F(OpenFileCacheTest, ClosesTheOutputUnusedTheLongest) {
  OpenFileCache cache(3, std::nullopt);
  for (size_t output = 0; output < 4; ++output) EXPECT_EQ(cache.add(path(output)), output);
  // Opening out of numerical order tells order of use from order of adding: oldest first it is 2,
  // 0, 1, and using 2 makes it 0, 1, 2.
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
  // The order is now 1, 2, 3, so discarding 1 leaves 2 as the oldest.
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
  OpenFileCache cache(1, std::nullopt);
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
  // The refused open must not have emptied or appended to the file.
  EXPECT_EQ(test::readFile(path(0)), "theirs");
}

TEST_F(OpenFileCacheTest, AnOutputThatCannotBeCreatedIsNeitherCreatedNorOpen) {
  // A directory at the output's name makes creation fail whatever the user's permissions.
  fs::create_directory(path(0));
  OpenFileCache cache(2, std::nullopt);
  cache.add(path(0));
  EXPECT_EQ(cache.open(0), OutputFile::OpenResult::kFailed);
  EXPECT_FALSE(cache.created(0));
  EXPECT_FALSE(cache.isOpen(0));
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(fs::is_directory(path(0)));
}

}  // namespace
}  // namespace marrowgate
