// The whole program, run as a real process on fixture containers: exact
// console output, exit status, and every page of every output file, the
// pages checked by libogg.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/broken_containers.h"
#include "support/container_builder.h"
#include "support/ogg_check.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;

const char kBanner[] = "Marrowgate 0.0\n\n";
const char kInput[] = "in.mediastream_s";

std::string writing(int index) { return "Writing Ogg to " + outputPath(kInput, index) + "\n"; }

// A container and what the tool must make of it.
struct Case {
  std::string name;
  ContainerBuilder container;
  std::vector<std::vector<Record>> outputs;  // the pages each output must hold
  std::string lines;                         // console output after the banner
  int exitStatus = 0;

  // Adds `record` to the container and expects it as the next page of `output`.
  Case& to(size_t output, const Record& record) {
    container.add(record);
    if (outputs.size() <= output) outputs.resize(output + 1);
    outputs[output].push_back(record);
    return *this;
  }
  // Pages [first, last) of a well-formed stream of `pageCount` pages.
  Case& pagesTo(size_t output, uint16_t streamId, uint32_t first, uint32_t last,
                uint32_t pageCount) {
    for (uint32_t sequence = first; sequence < last; ++sequence) {
      to(output, streamPage(streamId, sequence, pageCount));
    }
    return *this;
  }
  // A record the tool reads but must not write.
  Case& rejected(const Record& record) {
    container.add(record);
    return *this;
  }
  Case& expect(std::string consoleLines, int status) {
    lines = std::move(consoleLines);
    exitStatus = status;
    return *this;
  }
};

Record with(Record record, void (*change)(Record&)) {
  change(record);
  return record;
}

// Page `sequence` of a well-formed stream of `pageCount` pages, with a
// payload of `length` bytes.
Record sizedPage(uint16_t streamId, uint32_t sequence, uint32_t pageCount, size_t length) {
  Record record = streamPage(streamId, sequence, pageCount);
  record.payload.resize(length);
  for (size_t i = 0; i < length; ++i) {
    record.payload[i] = static_cast<char>(streamId + sequence * 7 + i + i / 251);
  }
  return record;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  auto add = [&](const std::string& name) -> Case& {
    all.push_back(Case{name, {}, {}, {}, 0});
    return all.back();
  };

  add("EmptyInput").expect(writing(0) + "Stream ended unidentified\n", 1).outputs = {{}};
  add("OneStream").pagesTo(0, 0x10, 0, 20, 20).expect(writing(0) + "Done!\n", 0);
  add("TwelveRecordsNeverBind")
      .pagesTo(0, 0x10, 0, 12, 12)
      .expect(writing(0) + "Stream ended unidentified\n", 1);
  add("ThirteenRecordsBind").pagesTo(0, 0x10, 0, 13, 13).expect(writing(0) + "Done!\n", 0);
  add("TwoStreamsInSequence")
      .pagesTo(0, 0x10, 0, 20, 20)
      .pagesTo(1, 0x20, 0, 20, 20)
      .expect(writing(0) + writing(1) + "Done!\n", 0);
  {
    Case& c = add("TwoStreamsInterleavedOnceBound");
    c.pagesTo(0, 0x20, 0, 13, 20).pagesTo(1, 0x18, 0, 13, 20);
    for (uint32_t sequence = 13; sequence < 20; ++sequence) {
      c.pagesTo(0, 0x20, sequence, sequence + 1, 20).pagesTo(1, 0x18, sequence, sequence + 1, 20);
    }
    c.expect(writing(0) + writing(1) + "Done!\n", 0);
  }
  {
    Case& c = add("FillerWordsBetweenRecords");
    for (uint32_t sequence = 0; sequence < 13; ++sequence) {
      c.container.filler(0xFFFF, 0x0007);
      c.to(0, streamPage(0x10, sequence, 13));
    }
    c.container.filler();
    c.expect(writing(0) + "Done!\n", 0);
  }
  add("LowestIncompleteStreamIsNamed")
      .pagesTo(0, 0x30, 0, 13, 20)
      .pagesTo(1, 0x28, 0, 14, 20)
      .expect(writing(0) + writing(1) + "Stream 0x28 incomplete!\n", 1);
  add("LastStreamShorterThanThirteen")
      .pagesTo(0, 0x10, 0, 20, 20)
      .pagesTo(1, 0x20, 0, 5, 5)
      .expect(writing(0) + writing(1) + "Stream ended unidentified\n", 1);
  add("SkippedSequenceNumber")
      .pagesTo(0, 0x10, 0, 5, 20)
      .rejected(streamPage(0x10, 6, 20))
      .expect(writing(0) + "Bad seqno!\n", 1);
  add("BoundStreamRestartsAtZero")
      .pagesTo(0, 0x10, 0, 15, 20)
      .rejected(streamPage(0x10, 0, 20))
      .expect(writing(0) + "Bad seqno!\n", 1);
  add("UnknownStream")
      .pagesTo(0, 0x10, 0, 15, 20)
      .rejected(streamPage(0x40, 3, 20))
      .expect(writing(0) + "Stream 0x40 not known\n", 1);
  add("RecordAfterEndOfStream")
      .pagesTo(0, 0x10, 0, 13, 13)
      .rejected(streamPage(0x10, 13, 20))
      .expect(writing(0) + "Payload after end of stream!\n", 1);
  add("FirstFlagOnLaterPage")
      .pagesTo(0, 0x10, 0, 4, 20)
      .rejected(with(streamPage(0x10, 4, 20), [](Record& r) { r.firstFlag = 1; }))
      .expect(writing(0) + "First flag set but seqno > 0\n", 1);
  add("NoFirstFlagOnFirstPage")
      .rejected(with(streamPage(0x10, 0, 20), [](Record& r) { r.firstFlag = 0; }))
      .expect(writing(0) + "First flag not set on seqno == 0\n", 1)
      .outputs = {{}};
  add("StreamIdAlreadyBound")
      .pagesTo(0, 0x10, 0, 20, 20)
      .pagesTo(1, 0x20, 0, 13, 20)
      .pagesTo(2, 0x10, 0, 13, 20)
      .expect(writing(0) + writing(1) + writing(2) + "Stream 0x10 already known\n", 1);
  add("OtherIdWhileUnboundRestartsTheRun")
      .pagesTo(0, 0x10, 0, 6, 20)
      .to(0, with(streamPage(0x10, 6, 20), [](Record& r) { r.tagWord = 0x30; }))
      .pagesTo(0, 0x10, 7, 20, 20)  // 13 more records, bound on the last
      .expect(writing(0) + "Done!\n", 0);
  add("OtherIdWhileUnboundDelaysBinding")
      .pagesTo(0, 0x10, 0, 6, 20)
      .to(0, with(streamPage(0x10, 6, 20), [](Record& r) { r.tagWord = 0x30; }))
      .pagesTo(0, 0x10, 7, 19, 20)  // only 12 more: never bound
      .expect(writing(0) + "Stream ended unidentified\n", 1);
  add("NoSwitchWhileUnbound")
      .pagesTo(0, 0x10, 0, 13, 20)
      .pagesTo(1, 0x20, 0, 1, 20)
      .rejected(streamPage(0x10, 13, 20))
      .expect(writing(0) + writing(1) + "Bad seqno!\n", 1);
  add("DiagnosticsAgainAfterSwitch")
      .pagesTo(0, 0x10, 0, 13, 14)
      .pagesTo(1, 0x20, 0, 13, 13)
      .to(0, with(streamPage(0x10, 13, 14), [](Record& r) { r.word28 = 0x1f40; }))
      .expect(writing(0) + writing(1) + "head[28] = 0x1f40\nhead[28] = 0x1f40\nDone!\n", 0);
  add("UnusualFlagValuesCountAsSet")
      .to(0, with(streamPage(0x10, 0, 13), [](Record& r) { r.firstFlag = 2; }))
      .pagesTo(0, 0x10, 1, 12, 13)
      .to(0, with(streamPage(0x10, 12, 13), [](Record& r) { r.lastFlag = 0xFFFFFFFF; }))
      .expect(writing(0) + "First flag = 2\nLast flag = 4294967295\nDone!\n", 0);
  add("LargestPayload")
      .to(0, with(streamPage(0x10, 0, 13), [](Record& r) { r.payload.assign(65024, 'm'); }))
      .pagesTo(0, 0x10, 1, 13, 13)
      .expect(writing(0) + "Done!\n", 0);
  {
    // Pages of 16 KiB and more are written from where the input was read
    // when they lie whole in one block of it, and through the stream's
    // buffer when they do not; small pages are always gathered. Two streams
    // of mixed sizes over several blocks take both ways in every order.
    Case& c = add("LargeAndSmallPagesInEveryOrder");
    const size_t lengths[] = {100, 16384, 70, 65024, 30000, 16383, 500, 40000, 0};
    for (uint32_t sequence = 0; sequence < 60; ++sequence) {
      for (uint16_t stream = 0; stream < 2; ++stream) {
        if (sequence < 13 && stream == 1) continue;  // the first stream binds first
        const size_t length = lengths[(sequence + stream * 3) % std::size(lengths)];
        c.to(stream, sizedPage(static_cast<uint16_t>(0x10 << stream), sequence, 60, length));
      }
      if (sequence == 12) {
        for (uint32_t binding = 0; binding < 13; ++binding) {
          c.to(1, sizedPage(0x20, binding, 60, lengths[(binding + 3) % std::size(lengths)]));
        }
      }
    }
    c.expect(writing(0) + writing(1) + "Done!\n", 0);
  }
  add("PayloadTooLarge")
      .pagesTo(0, 0x10, 0, 3, 20)
      .rejected(with(streamPage(0x10, 3, 20), [](Record& r) { r.payload.assign(65025, 'm'); }))
      .expect(writing(0) + "Payload too large: 65025 bytes\n", 1);
  add("HugeDeclaredLengthAllocatesNothing")
      .pagesTo(0, 0x10, 0, 3, 20)
      .rejected(with(streamPage(0x10, 3, 20), [](Record& r) { r.payloadLength = 0xFFFFFFFF; }))
      .expect(writing(0) + "Payload too large: 4294967295 bytes\n", 1);
  add("SequenceCheckComesBeforeLengthCheck")
      .pagesTo(0, 0x10, 0, 3, 20)
      .rejected(with(streamPage(0x10, 9, 20), [](Record& r) { r.payloadLength = 0xFFFFFFFF; }))
      .expect(writing(0) + "Bad seqno!\n", 1);
  {
    Case& c = add("PayloadCutShortIsNotWritten");
    c.pagesTo(0, 0x10, 0, 13, 20).rejected(streamPage(0x10, 13, 20));
    c.container.cut(1);
    c.expect(writing(0) + "Stream 0x10 incomplete!\n", 1);
  }
  return all;
}

const ProgramUnderTest& program() {
  static const ProgramUnderTest program = programUnderTest(MARROWGATE_BINARY);
  return program;
}

// Each test runs in a fresh folder of its own.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE((directory_ = test::makeTemporaryFolder("test")).empty()); }
  void TearDown() override { fs::remove_all(directory_); }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  ProcessResult run(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = program().command;
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessResult result = runProcess(argv, directory_.string());
    EXPECT_EQ(result.standardError, "");
    return result;
  }

  ProcessResult runOn(const std::string& container) {
    writeFile(path(kInput), container);
    return run({kInput});
  }

  // The files in the folder besides the input, by name.
  std::vector<std::string> outputs() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      if (entry.path().filename() != kInput) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void expectPages(const std::string& name, const std::vector<Record>& records) {
    SCOPED_TRACE(name);
    ParsedOgg parsed = parseOgg(readFile(path(name)));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.pages.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const ParsedPage& page = parsed.pages[i];
      const Record& record = records[i];
      EXPECT_EQ(page.packet, record.payload) << "page " << i;
      EXPECT_EQ(page.sequenceNumber, static_cast<long>(i));
      EXPECT_EQ(page.serialNumber, 1);
      EXPECT_EQ(page.firstPage, record.firstFlag != 0) << "page " << i;
      EXPECT_EQ(page.lastPage, record.lastFlag != 0) << "page " << i;
      EXPECT_FALSE(page.continued);
      int64_t granule = record.granule == 0xFFFFFFFF ? -1 : static_cast<int64_t>(record.granule);
      EXPECT_EQ(page.granulePosition, granule) << "page " << i;
    }
  }

  fs::path directory_;
};

TEST_F(ProgramTest, Cases) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ProcessResult result = runOn(c.container.bytes());
    EXPECT_EQ(result.standardOutput, kBanner + c.lines);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    std::vector<std::string> expectedNames;
    for (size_t i = 0; i < c.outputs.size(); ++i) {
      expectedNames.push_back(outputPath(kInput, i));
    }
    ASSERT_EQ(outputs(), expectedNames);
    for (size_t i = 0; i < c.outputs.size(); ++i) expectPages(expectedNames[i], c.outputs[i]);
  }
}

// The broken containers marrowgate-info is judged on too: the run stops with
// the error and exit status each is built for, and leaves exactly the
// outputs it announced, each whole pages.
TEST_F(ProgramTest, BrokenContainers) {
  for (const BrokenContainer& c : brokenContainers()) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ProcessResult result = runOn(c.container.bytes());
    EXPECT_TRUE(result.standardOutput.starts_with(kBanner)) << result.standardOutput;
    EXPECT_TRUE(result.standardOutput.ends_with("\n" + c.message + "\n")) << result.standardOutput;
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    std::vector<std::string> announced;
    std::istringstream lines(result.standardOutput);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("Writing Ogg to ")) announced.push_back(line.substr(15));
    }
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(outputs(), announced);
    for (const std::string& name : announced) {
      const ParsedOgg parsed = parseOgg(readFile(path(name)));
      EXPECT_TRUE(parsed.ok) << name << ": " << parsed.error;
    }
  }
}

TEST_F(ProgramTest, UsageUnlessExactlyOneArgument) {
  const std::string usage =
      std::string(kBanner) + "usage: " + program().name +
      " in.mediastream_s\n\n"
      "\"Really, it's just a question of reassembling the components in the \n"
      "   correct sequence...\" - Watchmen\n";
  for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    ProcessResult result = run(arguments);
    EXPECT_EQ(result.standardOutput, usage);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(outputs().empty());
  }
}

TEST_F(ProgramTest, UnreadableInputIsNotOpened) {
  fs::create_directory(path("folder"));
  for (std::string input : {"missing", "folder"}) {
    ProcessResult result = run({input});
    EXPECT_EQ(result.standardOutput, std::string(kBanner) + "error opening " + input + "\n");
    EXPECT_EQ(result.exitStatus, 1);
  }
  EXPECT_EQ(outputs(), std::vector<std::string>{"folder"});
}

TEST_F(ProgramTest, OutputThatCannotBeCreated) {
  fs::create_directory(path(outputPath(kInput, 0)));
  ProcessResult result = runOn(ContainerBuilder().stream(0x10, 20).bytes());
  EXPECT_EQ(result.standardOutput,
            kBanner + writing(0) + "error creating " + outputPath(kInput, 0) + "\n");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST_F(ProgramTest, ExistingOutputIsTruncated) {
  writeFile(path(outputPath(kInput, 0)), std::string(1 << 20, 'z'));
  Case c;
  c.pagesTo(0, 0x10, 0, 13, 13);
  ProcessResult result = runOn(c.container.bytes());
  EXPECT_EQ(result.exitStatus, 0);
  expectPages(outputPath(kInput, 0), c.outputs[0]);
}

// Names are UTF-8 bytes in and out: the input is found, each output is
// created under the input's name and both are printed as given.
TEST_F(ProgramTest, NonAsciiNamesAreReadWrittenAndPrinted) {
  const std::string input = "Gr\u00fc\u00dfe \u65e5\u672c.mediastream_s";
  Case c;
  c.pagesTo(0, 0x10, 0, 13, 13).pagesTo(1, 0x18, 0, 13, 13);
  writeFile(path(input), c.container.bytes());
  ProcessResult result = run({input});
  EXPECT_EQ(result.standardOutput, kBanner + ("Writing Ogg to " + outputPath(input, 0) + "\n") +
                                       ("Writing Ogg to " + outputPath(input, 1) + "\n") +
                                       "Done!\n");
  EXPECT_EQ(result.exitStatus, 0);
  for (size_t i = 0; i < 2; ++i) {
    expectPages(outputPath(input, i), c.outputs[i]);
  }
}

// A container that goes on past 4 GiB, where a 32-bit count of bytes read
// would wrap: 4 GiB of filler words (a sparse file, all zeros) and then a
// stream, which must come out whole.
TEST_F(ProgramTest, InputBeyondFourGiB) {
  constexpr uintmax_t kFiller = uintmax_t{1} << 32;
  Case c;
  c.pagesTo(0, 0x10, 0, 13, 13);
  writeFile(path(kInput), "");
  fs::resize_file(path(kInput), kFiller);
  std::ofstream(path(kInput), std::ios::binary | std::ios::app) << c.container.bytes();
  ASSERT_EQ(fs::file_size(path(kInput)), kFiller + c.container.bytes().size());
  ProcessResult result = run({kInput});
  EXPECT_EQ(result.standardOutput, kBanner + writing(0) + "Done!\n");
  EXPECT_EQ(result.exitStatus, 0);
  expectPages(outputPath(kInput, 0), c.outputs[0]);
}

}  // namespace
}  // namespace marrowgate::test
