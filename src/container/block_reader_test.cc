#include "container/block_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_mapping.h"
#include "support/temporary_file.h"

namespace marrowgate {
namespace {

namespace fs = std::filesystem;

// `length` bytes that differ from their neighbours, so that a block out of
// place or a byte lost shows.
std::string patterned(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

// A regular file holding `bytes`, read ahead once it fills a block. Like the
// program's input, it has no stdio buffer.
std::FILE* regularFileWith(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
  std::rewind(file);
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

using ReadAhead = BlockReader::ReadAhead;

// Whether the system maps `file` for reading with checked loads; where it
// does not, a reader told to map reads ahead on a thread instead.
bool mapsWithCheckedLoads(std::FILE* file, uint64_t length) {
  FileMapping probe;
  return probe.map(descriptorOf(file), length);
}

std::string readAheadName(ReadAhead readAhead) {
  return readAhead == ReadAhead::kMappingFirst ? "mapping first" : "on a thread";
}

// Reads `input` to its end in blocks of `blockBytes`, carrying the last
// `carry` bytes of each block over in front of the next, and checks that the
// carried bytes stand in front and that the blocks read make up `expected`.
void expectReadsInOrder(std::FILE* input, size_t blockBytes, const std::string& expected,
                        ReadAhead readAhead = ReadAhead::kMappingFirst) {
  constexpr size_t kCarry = 3;
  BlockReader reader(input, blockBytes, kCarry, readAhead);
  std::string read;
  const uint8_t* carry = nullptr;
  size_t carryBytes = 0;
  for (int blocks = 0;; ++blocks) {
    ASSERT_LE(blocks, static_cast<int>(expected.size() / blockBytes + 1)) << "too many blocks";
    const std::string carried(reinterpret_cast<const char*>(carry), carryBytes);
    const BlockReader::Block block = reader.next(carry, carryBytes);
    ASSERT_GE(block.size, carryBytes);
    EXPECT_FALSE(block.failed);
    const std::string bytes(reinterpret_cast<const char*>(block.bytes), block.size);
    EXPECT_EQ(bytes.substr(0, carryBytes), carried) << "block " << blocks;
    if (block.size == carryBytes) break;  // the end of the input
    EXPECT_LE(block.size - carryBytes, blockBytes);
    read += bytes.substr(carryBytes);
    carryBytes = std::min(kCarry, block.size);
    carry = block.bytes + block.size - carryBytes;
  }
  EXPECT_EQ(read, expected);
  // The end stays the end.
  const BlockReader::Block after = reader.next(nullptr, 0);
  EXPECT_EQ(after.size, 0u);
  EXPECT_FALSE(after.failed);
}

class BlockReaderTest : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(BlockReaderTest, RegularFileReadsEveryByteInOrder) {
  const auto [blockBytes, length] = GetParam();
  const std::string bytes = patterned(length);
  for (ReadAhead readAhead : {ReadAhead::kMappingFirst, ReadAhead::kOnAThread}) {
    SCOPED_TRACE(readAheadName(readAhead));
    std::FILE* file = regularFileWith(bytes);
    ASSERT_NE(file, nullptr);
    expectReadsInOrder(file, blockBytes, bytes, readAhead);
    std::fclose(file);
  }
}

// A pipe is read on the caller's thread, as its writer sends.
TEST_P(BlockReaderTest, PipeReadsEveryByteInOrder) {
  const auto [blockBytes, length] = GetParam();
  const std::string bytes = patterned(length);
  int ends[2];
  ASSERT_TRUE(openPipe(ends));
  std::thread writer([&] {
    // Small writes, so that reads see the pipe run dry in between.
    for (size_t sent = 0; sent < bytes.size(); sent += 1000) {
      const size_t count = std::min<size_t>(1000, bytes.size() - sent);
      if (!writeAll(ends[1], bytes.data() + sent, count)) break;
    }
    closeFile(ends[1]);
  });
  std::FILE* input = streamOf(ends[0], false);
  ASSERT_NE(input, nullptr);
  expectReadsInOrder(input, blockBytes, bytes);
  writer.join();
  std::fclose(input);
}

// Block sizes from one byte up, and inputs that end before, on and after a
// block's end, in one block or in many.
INSTANTIATE_TEST_SUITE_P(BlockSizesAndLengths, BlockReaderTest,
                         ::testing::Combine(::testing::Values(1, 64, 4096),
                                            ::testing::Values(0, 1, 63, 64, 65, 4097, 20000)));

TEST(BlockReaderStopTest, StopsBeforeTheEndOfALargeFile) {
  const std::string bytes = patterned(8 << 20);
  std::FILE* file = regularFileWith(bytes);
  ASSERT_NE(file, nullptr);
  {
    BlockReader reader(file, 4096, 0, ReadAhead::kOnAThread);
    for (size_t block = 0; block < 3; ++block) {
      const BlockReader::Block read = reader.next(nullptr, 0);
      ASSERT_EQ(read.size, 4096u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.bytes), read.size),
                bytes.substr(block * 4096, 4096));
    }
  }  // the reading thread, a ring of blocks ahead, stops here
  // It read no further than the ring's other blocks after the last one taken.
  EXPECT_LE(std::ftell(file), (3 + BlockReader::kRingBuffers - 1) * 4096);
  std::fclose(file);
}

// A file that grows while it is read: the bytes added after the first block
// are read too, from a mapping past the length the file had when mapped; a
// reading thread reads what is there when it gets to it, which may be the end.
TEST(BlockReaderChangeTest, BytesAddedWhileReadingAreRead) {
  const std::string bytes = patterned(5 * 4096 + 100);
  const size_t first = 2 * 4096 + 10;
  const test::TemporaryFile growing("marrowgate-block-reader-growing");
  ASSERT_FALSE(growing.path().empty());
  const fs::path& path = growing.path();
  for (ReadAhead readAhead : {ReadAhead::kMappingFirst, ReadAhead::kOnAThread}) {
    SCOPED_TRACE(readAheadName(readAhead));
    std::ofstream(path, std::ios::binary) << bytes.substr(0, first);
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, _IONBF, 0);
    const bool mapped = readAhead == ReadAhead::kMappingFirst && mapsWithCheckedLoads(file, first);
    {
      BlockReader reader(file, 4096, 2, readAhead);
      BlockReader::Block block = reader.next(nullptr, 0);
      std::string read(reinterpret_cast<const char*>(block.bytes), block.size);
      std::ofstream(path, std::ios::binary | std::ios::app) << bytes.substr(first);
      for (int blocks = 0; blocks < 10; ++blocks) {
        const size_t carry = std::min<size_t>(2, block.size);
        block = reader.next(block.bytes + block.size - carry, carry);
        ASSERT_FALSE(block.failed);
        if (block.size == carry) break;
        read.append(reinterpret_cast<const char*>(block.bytes) + carry, block.size - carry);
      }
      if (mapped) {
        EXPECT_EQ(read.size(), bytes.size());
      } else {
        EXPECT_GE(read.size(), first);
      }
      EXPECT_TRUE(read == bytes.substr(0, read.size())) << "bytes out of place";
    }
    std::fclose(file);
  }
}

// A file cut short while it is mapped: the block past its new end fails,
// carrying no new bytes, where touching them would end the process.
TEST(BlockReaderChangeTest, FileCutShortWhileMappedFailsToRead) {
  const std::string bytes = patterned(4 * 4096);
  const test::TemporaryFile cut("marrowgate-block-reader-cut");
  ASSERT_FALSE(cut.path().empty());
  const fs::path& path = cut.path();
  std::ofstream(path, std::ios::binary) << bytes;
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IONBF, 0);
  if (!mapsWithCheckedLoads(file, bytes.size())) {
    std::fclose(file);
    GTEST_SKIP() << "no checked mapping here: the file is read instead";
  }
  {
    BlockReader reader(file, 4096, 1);
    BlockReader::Block block = reader.next(nullptr, 0);
    block = reader.next(block.bytes + block.size - 1, 1);  // the first from the mapping
    ASSERT_EQ(block.size, 4097u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.bytes) + 1, 4096),
              bytes.substr(4096, 4096));
    fs::resize_file(path, 2 * 4096 + 100);
    block = reader.next(block.bytes + block.size - 1, 1);
    EXPECT_TRUE(block.failed);
    EXPECT_EQ(block.size, 1u);
    const BlockReader::Block after = reader.next(block.bytes, 1);
    EXPECT_EQ(after.size, 1u);
    EXPECT_FALSE(after.failed);
  }
  std::fclose(file);
}

TEST(BlockReaderStopTest, DirectoryFailsToRead) {
  std::FILE* directory = std::fopen("/", "rb");
  if (directory == nullptr) GTEST_SKIP() << "this system does not open directories as files";
  BlockReader reader(directory, 4096, 0);
  const BlockReader::Block block = reader.next(nullptr, 0);
  EXPECT_EQ(block.size, 0u);
  EXPECT_TRUE(block.failed);
  std::fclose(directory);
}

}  // namespace
}  // namespace marrowgate
