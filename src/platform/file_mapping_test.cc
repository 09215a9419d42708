#include "platform/file_mapping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_io.h"
#include "support/temporary_file.h"

namespace marrowgate {
namespace {

namespace fs = std::filesystem;

// Loads fail where a touch would end the process or read zeros: past the
// end, and past a new end once the file is cut short. Where the system maps no files, or
// cannot check its loads, nothing is mapped, and the file is read instead.
TEST(FileMappingTest, LoadsFailPastTheFilesEnd) {
  constexpr size_t kLength = 3 * 65536 + 10;
  test::TemporaryFile file("marrowgate-mapping");
  ASSERT_FALSE(file.path().empty());
  std::ofstream(file.path(), std::ios::binary) << std::string(kLength, 'm');
  std::FILE* input = std::fopen(file.path().string().c_str(), "rb");
  ASSERT_NE(input, nullptr);
  FileMapping mapping;
  if (!mapping.map(descriptorOf(input), kLength)) {
    std::fclose(input);
    GTEST_SKIP() << "no checked mapping here: the file is read instead";
  }
  ASSERT_TRUE(mapping.mapped());
  EXPECT_EQ(mapping.length(), kLength);
  ASSERT_TRUE(mapping.load(0, kLength));
  EXPECT_EQ(mapping.bytes()[0], 'm');
  EXPECT_EQ(mapping.bytes()[kLength - 1], 'm');
  EXPECT_TRUE(mapping.load(kLength, 0));
  EXPECT_FALSE(mapping.load(kLength - 1, 2));
  EXPECT_FALSE(mapping.load(kLength + 1, 0));

  // Let go, the bytes are read again from the file when loaded.
  mapping.release(2 * 65536);
  ASSERT_TRUE(mapping.load(65536, 10));
  EXPECT_EQ(mapping.bytes()[65536], 'm');

  fs::resize_file(file.path(), 65536 + 100);
  EXPECT_TRUE(mapping.load(0, 65536 + 100));
  EXPECT_FALSE(mapping.load(65536, 101));     // into the last page's zeros past the end
  EXPECT_FALSE(mapping.load(2 * 65536, 10));  // wholly past the end
  mapping.unmap();
  EXPECT_FALSE(mapping.mapped());
  std::fclose(input);
}

}  // namespace
}  // namespace marrowgate
