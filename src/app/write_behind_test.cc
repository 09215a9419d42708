#include "app/write_behind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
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
// would follow a gap, and the other file's writes go on.
TEST(WriteBehindTest, WritesInOrderAndAFailedFileRefusesTheRest) {
  const fs::path folder = test::makeTemporaryFolder("behind");
  ASSERT_FALSE(folder.empty());
  OutputFile first((folder / "first").string());
  OutputFile second((folder / "second").string());
  ASSERT_EQ(first.create(std::nullopt), OutputFile::OpenResult::kOpened);
  ASSERT_EQ(second.create(std::nullopt), OutputFile::OpenResult::kOpened);
  WriteBehind behind;
  if (!behind.start()) GTEST_SKIP() << "no thread can be started here";

  struct Handed {
    OutputFile* file;
    std::string bytes;
    bool landed;
  };
  const std::vector<Handed> handed = {
      {&first, "one ", true}, {&second, "1234", true},
      {&first, "two ", true}, {&second, "56789abcdefghij", false},  // past the limit
      {&second, "0", false},  {&first, "three", true},
  };
  std::vector<bool> landed;
  {
    const test::FileSizeLimit limit(14);
    for (size_t tag = 0; tag < handed.size(); ++tag) {
      if (behind.full()) landed.push_back(behind.collect().landed);
      behind.write(*handed[tag].file, bufferOf(handed[tag].bytes), handed[tag].bytes.size(), tag);
    }
    while (behind.queued() != 0) {
      const WriteBehind::Collected collected = behind.collect();
      EXPECT_EQ(collected.tag, landed.size());
      EXPECT_EQ(collected.bytes.size(), handed[collected.tag].bytes.size());
      landed.push_back(collected.landed);
    }
  }
  for (size_t tag = 0; tag < handed.size(); ++tag) {
    EXPECT_EQ(landed[tag], handed[tag].landed) << "write " << tag;
  }
  EXPECT_EQ(test::readFile(folder / "first"), "one two three");
  EXPECT_EQ(test::readFile(folder / "second"), "1234");
  EXPECT_EQ(second.length(), 4u);
  first.discard();
  second.discard();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace marrowgate
