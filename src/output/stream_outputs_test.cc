#include "output/stream_outputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ogg/page_builder.h"
#include "support/file_size_limit.h"
#include "support/ogg_check.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate {
namespace {

namespace fs = std::filesystem;

// A fresh folder for the outputs of one test.
class StreamOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE((folder_ = test::makeTemporaryFolder("outputs")).empty()); }
  void TearDown() override { fs::remove_all(folder_); }

  // The outputs are named after this.
  std::string prefix() const { return (folder_ / "out").string(); }
  std::string path(size_t output) const { return test::outputPath(prefix(), output); }

  // The payload of page `sequence` of `payloadLength` bytes.
  static std::string payload(uint32_t sequence, uint32_t payloadLength) {
    std::string bytes(payloadLength, '\0');
    for (uint32_t i = 0; i < payloadLength; ++i) bytes[i] = static_cast<char>(sequence * 31 + i);
    return bytes;
  }

  // Adds page `sequence` of a `payloadLength` payload to `writer`.
  static bool addPage(StreamOutputs& outputs, StreamWriter* writer, uint32_t sequence,
                      uint32_t payloadLength, bool last = false) {
    uint8_t* slot = outputs.payloadSlot(writer, payloadLength);
    if (slot == nullptr) return false;
    const std::string bytes = payload(sequence, payloadLength);
    std::copy(bytes.begin(), bytes.end(), slot);
    RecordHeader header;
    header.payloadLength = payloadLength;
    header.firstFlag = sequence == 0;
    header.lastFlag = last;
    header.sequenceNumber = sequence;
    return outputs.writeRecord(writer, header);
  }

  fs::path folder_;
  Console quiet_{nullptr};
};

// Streams in turn, each page of a size that changes from stream to stream, up
// to the largest: the buffers never take more than the budget, no more files
// are open than allowed, and every output holds all its pages in order.
TEST_F(StreamOutputsTest, StaysWithinItsBudgetAndCache) {
  constexpr size_t kStreams = 40;
  constexpr uint32_t kPages = 30;
  OutputLimits limits;
  limits.bufferBudgetBytes = 2 * kMaxWriterBufferBytes;  // the least there is
  limits.openFiles = 5;
  StreamOutputs outputs(prefix(), quiet_, limits);
  std::vector<StreamWriter*> writers;
  for (size_t output = 0; output < kStreams; ++output) {
    writers.push_back(outputs.beginStream(output));
    ASSERT_NE(writers.back(), nullptr);
  }
  auto payloadLength = [](size_t output, uint32_t sequence) {
    return static_cast<uint32_t>((output * 7919 + sequence * 104729) % (kMaxPayloadBytes + 1));
  };
  size_t mostBuffered = 0;
  for (uint32_t sequence = 0; sequence < kPages; ++sequence) {
    for (size_t output = 0; output < kStreams; ++output) {
      ASSERT_TRUE(addPage(outputs, writers[output], sequence, payloadLength(output, sequence),
                          sequence + 1 == kPages));
      mostBuffered = std::max(mostBuffered, outputs.bufferBytes());
      ASSERT_LE(outputs.openFiles(), limits.openFiles);
    }
  }
  EXPECT_LE(mostBuffered, limits.bufferBudgetBytes);
  EXPECT_GT(mostBuffered, limits.bufferBudgetBytes / 2);  // the budget was put to use
  // Every stream has ended: only the spare buffer, one of theirs, is left.
  EXPECT_LE(outputs.bufferBytes(), kMaxWriterBufferBytes);
  // The ended streams' files stay the run's own until closed for good, both
  // those still open and those closed to make room.
  EXPECT_EQ(outputs.openFiles(), limits.openFiles);
  for (StreamWriter* writer : writers) EXPECT_TRUE(outputs.close(writer));
  EXPECT_EQ(outputs.openFiles(), 0u);

  for (size_t output = 0; output < kStreams; ++output) {
    SCOPED_TRACE(path(output));
    const test::ParsedOgg parsed = test::parseOgg(test::readFile(path(output)));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.pages.size(), kPages);
    for (uint32_t sequence = 0; sequence < kPages; ++sequence) {
      EXPECT_EQ(parsed.pages[sequence].packet, payload(sequence, payloadLength(output, sequence)))
          << "page " << sequence;
    }
  }
}

// Streams one after the other, as in a bank of sounds: each begins after
// the one before has ended, and gathers its pages in the buffer that one
// left, so no more memory is taken than for the first.
TEST_F(StreamOutputsTest, StreamsOneAfterAnotherShareABuffer) {
  constexpr uint32_t kPages = 20;
  constexpr uint32_t kPayloadBytes = 2000;
  StreamOutputs outputs(prefix(), quiet_);
  size_t firstStreamBytes = 0;
  std::vector<StreamWriter*> writers;
  for (size_t output = 0; output < 3; ++output) {
    StreamWriter* writer = writers.emplace_back(outputs.beginStream(output));
    ASSERT_NE(writer, nullptr);
    for (uint32_t sequence = 0; sequence < kPages; ++sequence) {
      ASSERT_TRUE(addPage(outputs, writer, sequence, kPayloadBytes, sequence + 1 == kPages));
      if (output == 0) {
        firstStreamBytes = std::max(firstStreamBytes, outputs.bufferBytes());
      } else {
        EXPECT_EQ(outputs.bufferBytes(), firstStreamBytes) << "stream " << output;
      }
    }
  }
  EXPECT_GE(firstStreamBytes, kPages * kPayloadBytes);  // the first gathered its pages whole
  for (size_t output = 0; output < 3; ++output) {
    ASSERT_TRUE(outputs.close(writers[output]));
    const test::ParsedOgg parsed = test::parseOgg(test::readFile(path(output)));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.pages.size(), kPages);
    EXPECT_EQ(parsed.pages.back().packet, payload(kPages - 1, kPayloadBytes));
  }
}

TEST_F(StreamOutputsTest, FailuresNameTheOutput) {
  OutputLimits limits;
  limits.openFiles = 1;
  StreamOutputs outputs(prefix(), quiet_, limits);

  // An output that cannot be created.
  fs::create_directory(path(0));
  EXPECT_EQ(outputs.beginStream(0), nullptr);
  EXPECT_EQ(outputs.failure().output, path(0));
  EXPECT_EQ(outputs.failure().kind, StreamOutputs::Failure::Kind::kCreating);

  // One that vanished after the cache closed it, when it has pages to write.
  StreamWriter* first = outputs.beginStream(1);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(addPage(outputs, first, 0, 10));
  ASSERT_NE(outputs.beginStream(2), nullptr);  // closes the first
  ASSERT_EQ(fs::file_size(path(1)), payloadOffset(10) + 10);
  fs::remove(path(1));
  ASSERT_TRUE(addPage(outputs, first, 1, 10));
  EXPECT_FALSE(outputs.close(first));
  EXPECT_EQ(outputs.failure().output, path(1));
  EXPECT_EQ(outputs.failure().kind, StreamOutputs::Failure::Kind::kWriting);
  EXPECT_FALSE(fs::exists(path(1)));
  // A failed writer is never written again, and closing it is no new failure.
  EXPECT_TRUE(outputs.close(first));
}

// A full buffer that fails on the writing thread, with no later buffer to
// wait for it: the stream's end still says so, and the file keeps the pages
// written whole before it.
TEST_F(StreamOutputsTest, AFailureOnTheWritingThreadIsToldAtTheEnd) {
  constexpr uint32_t kPages = 60;
  constexpr uint32_t kPayloadBytes = 60000;  // three full buffers, then the last pages
  StreamOutputs outputs(prefix(), quiet_);
  StreamWriter* writer = outputs.beginStream(0);
  ASSERT_NE(writer, nullptr);
  bool landed = true;
  {
    const test::FileSizeLimit limit(5 * kMaxWriterBufferBytes / 2);  // the third buffer fails
    for (uint32_t sequence = 0; sequence < kPages && landed; ++sequence) {
      landed = addPage(outputs, writer, sequence, kPayloadBytes, sequence + 1 == kPages);
    }
    landed = landed && outputs.close(writer) && outputs.confirmOutputs();
  }
  EXPECT_FALSE(landed);
  EXPECT_EQ(outputs.failureMessage(), "error writing " + path(0));
  const test::ParsedOgg parsed = test::parseOgg(test::readFile(path(0)));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_GT(parsed.pages.size(), 0u);
  EXPECT_LT(parsed.pages.size() * (payloadOffset(kPayloadBytes) + kPayloadBytes),
            5 * kMaxWriterBufferBytes / 2);
}

// Each output is announced under its name before it is created, and so also
// when creating it fails.
TEST_F(StreamOutputsTest, AnnouncesEachOutputBeforeCreatingIt) {
  std::FILE* lines = std::tmpfile();
  ASSERT_NE(lines, nullptr);
  Console console(lines);
  StreamOutputs outputs(prefix(), console);
  fs::create_directory(path(5));
  ASSERT_NE(outputs.beginStream(2), nullptr);
  EXPECT_TRUE(fs::is_regular_file(path(2)));
  EXPECT_EQ(outputs.beginStream(5), nullptr);
  EXPECT_EQ(outputs.failure().output, path(5));
  std::rewind(lines);
  std::string printed;
  for (int c; (c = std::fgetc(lines)) != EOF;) printed.push_back(static_cast<char>(c));
  std::fclose(lines);
  EXPECT_EQ(printed, "Writing Ogg to " + path(2) + "\nWriting Ogg to " + path(5) + "\n");
}

// An output is the file the run created or nothing: whatever takes its
// place while the cache has it closed, or while it is open, is never
// written into, and the output's failure is reported.
TEST_F(StreamOutputsTest, OutputReplacedDuringTheRunIsNeverWrittenInto) {
  const std::string other = path(9);
  struct Case {
    std::string name;
    void (*replace)(const std::string& output, const std::string& other);
    bool whileOpen;
  };
  const Case cases[] = {
      {"a new file, while closed",
       [](const std::string& output, const std::string&) {
         fs::remove(output);
         test::writeFile(output, "theirs");
       },
       false},
      {"a symbolic link, while closed",
       [](const std::string& output, const std::string& other) {
         fs::remove(output);
         fs::create_symlink(other, output);
       },
       false},
      {"a new file, while open",
       [](const std::string& output, const std::string&) {
         fs::remove(output);
         test::writeFile(output, "theirs");
       },
       true},
      {"nothing, while open",
       [](const std::string& output, const std::string&) { fs::remove(output); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFile(other, "theirs");
    OutputLimits limits;
    limits.openFiles = 1;
    StreamOutputs outputs(prefix(), quiet_, limits);
    StreamWriter* first = outputs.beginStream(1);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(addPage(outputs, first, 0, 10));
    if (!c.whileOpen) {
      ASSERT_NE(outputs.beginStream(2), nullptr);  // closes the first
    }
    c.replace(path(1), other);
    ASSERT_TRUE(addPage(outputs, first, 1, 10));
    EXPECT_FALSE(outputs.close(first));
    EXPECT_EQ(outputs.failure().output, path(1));
    EXPECT_EQ(outputs.failure().kind, StreamOutputs::Failure::Kind::kWriting);
    EXPECT_EQ(test::readFile(other), "theirs");
    if (fs::exists(path(1))) {
      EXPECT_EQ(test::readFile(path(1)), "theirs");
    }
    fs::remove(path(1));
    fs::remove(path(2));
  }
}

}  // namespace
}  // namespace marrowgate
