#include "output/write_behind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/file_size_limit.h"
#include "support/process.h"

namespace marrowgate {
namespace {

namespace fs = std::filesystem;

ByteBuffer bufferOf(const std::string& text) {
  ByteBuffer buffer(text.size());
  std::memcpy(buffer.data(), text.data(), text.size());
  return buffer;
}

// Writes land in the order handed over, each file's after its earlier ones;
// after a write of one file fails, that file refuses the rest, whose bytes
// would follow a gap, and the other file's writes go on. Writes are
// collected in the order handed over, whichever thread made them.
TEST(WriteBehindTest, WritesInOrderAndAFailedFileRefusesTheRest) {
  const fs::path folder = test::makeTemporaryFolder("behind");
  ASSERT_FALSE(folder.empty());
  OutputFile first((folder / "first").string());
  OutputFile second((folder / "second").string());
  ASSERT_EQ(first.create(OwnedFiles()), OutputFile::OpenResult::kOpened);
  ASSERT_EQ(second.create(OwnedFiles()), OutputFile::OpenResult::kOpened);
  WriteBehind behind;
  if (!behind.start()) GTEST_SKIP() << "no thread can be started here";

  struct Handed {
    OutputFile* file;
    size_t tag;
    std::string bytes;
    bool landed;
  };
  const std::vector<Handed> handed = {
      {&first, 0, "one ", true}, {&second, 1, "1234", true},
      {&first, 0, "two ", true}, {&second, 1, "56789abcdefghij", false},  // past the limit
      {&second, 1, "0", false},  {&first, 0, "three", true},
  };
  std::vector<WriteBehind::Collected> collected;
  {
    const test::FileSizeLimit limit(14);
    for (const Handed& write : handed) {
      if (behind.full()) collected.push_back(behind.collect());
      behind.write(*write.file, bufferOf(write.bytes), write.bytes.size(), write.tag);
    }
    while (behind.queued() != 0) collected.push_back(behind.collect());
  }
  ASSERT_EQ(collected.size(), handed.size());
  for (size_t n = 0; n < handed.size(); ++n) {
    EXPECT_EQ(collected[n].tag, handed[n].tag) << "write " << n;
    EXPECT_EQ(collected[n].bytes.size(), handed[n].bytes.size()) << "write " << n;
    EXPECT_EQ(collected[n].landed, handed[n].landed) << "write " << n;
  }
  EXPECT_EQ(test::readFile(folder / "first"), "one two three");
  EXPECT_EQ(test::readFile(folder / "second"), "1234");
  EXPECT_EQ(second.length(), 4u);
  first.discard();
  second.discard();
  fs::remove_all(folder);
}

// A file created holding old bytes is emptied on the thread before the
// writes handed over after the emptying; a file whose emptying is refused
// keeps its bytes and refuses those writes.
TEST(WriteBehindTest, EmptiesAFileBeforeItsWrites) {
  const fs::path folder = test::makeTemporaryFolder("behind-emptying");
  ASSERT_FALSE(folder.empty());
  const std::string old(100, 'o');
  OutputFile file((folder / "old").string());
  test::writeFile(folder / "old", old);
  ASSERT_EQ(file.create(OwnedFiles(), 10), OutputFile::OpenResult::kOpened);
  ASSERT_TRUE(file.needsEmptying());
  EXPECT_EQ(test::readFile(folder / "old"), old);  // not yet
  {
    WriteBehind behind;
    if (!behind.start()) GTEST_SKIP() << "no thread can be started here";
    behind.empty(file, 0);
    behind.write(file, bufferOf("new"), 3, 0);
    const WriteBehind::Collected emptied = behind.collect();
    EXPECT_TRUE(emptied.emptying);
    EXPECT_TRUE(emptied.landed);
    const WriteBehind::Collected written = behind.collect();
    EXPECT_FALSE(written.emptying);
    EXPECT_TRUE(written.landed);
  }
  EXPECT_FALSE(file.needsEmptying());
  EXPECT_EQ(test::readFile(folder / "old"), "new");
  file.discard();

  // Closed before the emptying, the file cannot be cut.
  OutputFile refused((folder / "refused").string());
  test::writeFile(folder / "refused", old);
  ASSERT_EQ(refused.create(OwnedFiles(), 10), OutputFile::OpenResult::kOpened);
  refused.discard();
  EXPECT_FALSE(refused.empty());
  EXPECT_FALSE(refused.write(reinterpret_cast<const uint8_t*>("new"), 3));
  EXPECT_EQ(test::readFile(folder / "refused"), old);
  fs::remove_all(folder);
}

// Two files written at once, their writes coming in runs of uneven length:
// each file holds its own writes in the order handed over, whichever
// threads made them.
TEST(WriteBehindTest, FilesWrittenAtOnceEachHoldTheirWritesInOrder) {
  const fs::path folder = test::makeTemporaryFolder("behind-at-once");
  ASSERT_FALSE(folder.empty());
  constexpr size_t kFiles = 2;
  constexpr size_t kWrites = 300;
  std::vector<std::unique_ptr<OutputFile>> files;
  std::vector<std::string> expected(kFiles);
  for (size_t file = 0; file < kFiles; ++file) {
    files.push_back(std::make_unique<OutputFile>((folder / std::to_string(file)).string()));
    ASSERT_EQ(files.back()->create(OwnedFiles()), OutputFile::OpenResult::kOpened);
  }
  {
    WriteBehind behind;
    if (!behind.start()) GTEST_SKIP() << "no thread can be started here";
    for (size_t n = 0; n < kWrites; ++n) {
      const size_t file = (n / 2 + n / 5) % kFiles;
      // Writes of many sizes, so that the threads come to them unevenly.
      const std::string bytes = std::to_string(n) + std::string(n * 37 % 3000, ' ') + "\n";
      expected[file] += bytes;
      if (behind.full()) {
        EXPECT_TRUE(behind.collect().landed);
      }
      behind.write(*files[file], bufferOf(bytes), bytes.size(), file);
    }
    while (behind.queued() != 0) EXPECT_TRUE(behind.collect().landed);
  }
  for (size_t file = 0; file < kFiles; ++file) {
    EXPECT_TRUE(test::readFile(folder / std::to_string(file)) == expected[file])
        << "file " << file << " out of order";
    files[file]->discard();
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace marrowgate
