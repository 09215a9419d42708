#include "container/block_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/file_io.h"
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

// A regular file holding `bytes`. Like the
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

// Reads `input` to its end in blocks of `blockBytes`, carrying the last
// `carry` bytes of each block over in front of the next, and checks that the
// carried bytes stand in front and that the blocks read make up `expected`:
// in whole blocks (`whole`), as from a regular file, or else in as many as
// the reads gave.
void expectReadsInOrder(std::FILE* input, size_t blockBytes, const std::string& expected,
                        bool whole) {
  constexpr size_t kCarry = 3;
  BlockReader reader(input, blockBytes, kCarry);
  std::string read;
  const uint8_t* carry = nullptr;
  size_t carryBytes = 0;
  const size_t most = whole ? expected.size() / blockBytes + 1 : expected.size() + 1;
  for (size_t blocks = 0;; ++blocks) {
    ASSERT_LE(blocks, most) << "too many blocks";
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
  std::FILE* file = regularFileWith(bytes);
  ASSERT_NE(file, nullptr);
  expectReadsInOrder(file, blockBytes, bytes, true);
  std::fclose(file);
}

// A pipe is read as its writer sends.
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
  expectReadsInOrder(input, blockBytes, bytes, false);
  writer.join();
  std::fclose(input);
}

// A block of a pipe is what has come, not a whole block: the first one
// once it holds enough to tell what the input is (512 bytes), every later
// one as soon as a byte has come, while the writer still has more to send.
TEST(BlockReaderPipeTest, BlockIsWhatHasCome) {
  const std::string bytes = patterned(700);
  int ends[2];
  ASSERT_TRUE(openPipe(ends));
  std::FILE* input = streamOf(ends[0], false);
  ASSERT_NE(input, nullptr);
  std::mutex mutex;
  std::condition_variable taken;
  int blocksTaken = 0;
  std::thread writer([&] {
    // 100 bytes, which may be read before the next 500 come: too few for a
    // first block.
    writeAll(ends[1], bytes.data(), 100);
    writeAll(ends[1], bytes.data() + 100, 500);
    // The next 100 once the first block is taken, then no more for now:
    // a reader waiting for a whole block would wait for the end of the
    // input, which comes only after ten seconds each time, to end the test.
    std::unique_lock<std::mutex> lock(mutex);
    taken.wait_for(lock, std::chrono::seconds(10), [&] { return blocksTaken == 1; });
    writeAll(ends[1], bytes.data() + 600, 100);
    taken.wait_for(lock, std::chrono::seconds(10), [&] { return blocksTaken == 2; });
    closeFile(ends[1]);
  });
  BlockReader reader(input, 4096, 0);
  auto take = [&] {
    const BlockReader::Block block = reader.next(nullptr, 0);
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++blocksTaken;
    }
    taken.notify_one();
    return std::string(reinterpret_cast<const char*>(block.bytes), block.size);
  };
  const std::string first = take();
  EXPECT_TRUE(first == bytes.substr(0, 600)) << first.size() << " bytes, not the first 600";
  const std::string second = take();
  EXPECT_TRUE(second == bytes.substr(600)) << second.size() << " bytes, not the last 100";
  writer.join();
  EXPECT_EQ(take(), "");
  std::fclose(input);
}

// Block sizes from one byte up, and inputs that end before, on and after a
// block's end, in one block or in many.
INSTANTIATE_TEST_SUITE_P(BlockSizesAndLengths, BlockReaderTest,
                         ::testing::Combine(::testing::Values(1, 64, 4096),
                                            ::testing::Values(0, 1, 63, 64, 65, 4097, 20000)));

// A file that grows while it is read: every byte added before the reader
// gets to it is read too.
TEST(BlockReaderChangeTest, BytesAddedWhileReadingAreRead) {
  const std::string bytes = patterned(5 * 4096 + 100);
  const size_t first = 2 * 4096 + 10;
  const test::TemporaryFile growing("marrowgate-block-reader-growing");
  ASSERT_FALSE(growing.path().empty());
  const fs::path& path = growing.path();
  std::ofstream(path, std::ios::binary) << bytes.substr(0, first);
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IONBF, 0);
  {
    BlockReader reader(file, 4096, 2);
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
    EXPECT_TRUE(read == bytes) << "read " << read.size() << " of " << bytes.size() << " bytes";
  }
  std::fclose(file);
}

// A reader given up before the end, as a run that stops at an error gives
// it up, stops its reading thread whether that is reading or waiting with a
// block read: destroying it returns, and the blocks it handed out were the
// file's.
TEST(BlockReaderStopTest, ReaderGivenUpBeforeTheEnd) {
  const std::string bytes = patterned(64 * 4096);
  for (int blocks = 1; blocks <= 3; ++blocks) {
    // At once, the thread is most likely still reading; after a pause, it
    // waits with the next block read.
    for (const bool pause : {false, true}) {
      SCOPED_TRACE(std::to_string(blocks) + " blocks taken" + (pause ? ", then a pause" : ""));
      std::FILE* file = regularFileWith(bytes);
      ASSERT_NE(file, nullptr);
      {
        BlockReader reader(file, 4096, 0);
        for (int block = 0; block < blocks; ++block) {
          const BlockReader::Block read = reader.next(nullptr, 0);
          ASSERT_EQ(read.size, 4096u);
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.bytes), read.size),
                    bytes.substr(block * 4096, 4096));
        }
        if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      std::fclose(file);
    }
  }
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
