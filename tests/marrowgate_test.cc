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
#include "support/folder_test.h"
#include "support/ogg_check.h"
#include "support/output_path.h"
#include "support/process.h"
#include "support/rule_cases.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;

const char kBanner[] = "Marrowgate 0.0\n\n";
const char kInput[] = "in.mediastream_s";

std::string writing(int index) { return "Writing Ogg to " + outputPath(kInput, index) + "\n"; }

const ProgramUnderTest& program() {
  static const ProgramUnderTest program = programUnderTest(MARROWGATE_BINARY);
  return program;
}

class ProgramTest : public FolderTest {
 protected:
  ProgramTest() : FolderTest("test") {}

  // Runs the program under test with `arguments`, which must print nothing
  // on its error output.
  ProcessResult run(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = program().command;
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessResult result = FolderTest::run(argv);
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
};

// Every rule case as a real run: the exact console, the exit status, and
// one output for each stream announced, holding exactly the pages of the
// records handed to it.
class ProgramRuleTest : public ProgramTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ProgramRuleTest, FollowsTheRules) {
  const RuleCase& c = GetParam();
  ProcessResult result = runOn(c.container.bytes());
  std::vector<std::string> expectedNames;
  for (size_t i = 0; i < c.streamCount(); ++i) {
    expectedNames.push_back(outputPath(kInput, i));
  }
  std::string console = kBanner;
  for (const std::string& line : c.lines([&](size_t i) { return expectedNames.at(i); })) {
    console += line + "\n";
  }
  EXPECT_EQ(result.standardOutput, console);
  EXPECT_EQ(result.exitStatus, c.outcome.exitStatus);
  ASSERT_EQ(outputs(), expectedNames);
  for (size_t i = 0; i < c.streamCount(); ++i) expectPages(expectedNames[i], c.recordsOf(i));
}

INSTANTIATE_TEST_SUITE_P(Rules, ProgramRuleTest, ::testing::ValuesIn(ruleCases()),
                         [](const auto& info) { return info.param.name; });

// The broken containers marrowgate-info is judged on too: the run stops with
// the error and exit status each is built for, and leaves exactly the
// outputs it announced, each whole pages.
TEST_F(ProgramTest, BrokenContainers) {
  for (const BrokenContainer& c : brokenContainers()) {
    SCOPED_TRACE(c.name);
    startAfresh();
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
  RuleCase c;
  c.pagesTo(0, 0x10, 0, 13, 13);
  ProcessResult result = runOn(c.container.bytes());
  EXPECT_EQ(result.exitStatus, 0);
  expectPages(outputPath(kInput, 0), c.recordsOf(0));
}

// Names are UTF-8 bytes in and out: the input is found, each output is
// created under the input's name and both are printed as given.
TEST_F(ProgramTest, NonAsciiNamesAreReadWrittenAndPrinted) {
  const std::string input = "Gr\u00fc\u00dfe \u65e5\u672c.mediastream_s";
  RuleCase c;
  c.pagesTo(0, 0x10, 0, 13, 13).pagesTo(1, 0x18, 0, 13, 13);
  writeFile(path(input), c.container.bytes());
  ProcessResult result = run({input});
  EXPECT_EQ(result.standardOutput, kBanner + ("Writing Ogg to " + outputPath(input, 0) + "\n") +
                                       ("Writing Ogg to " + outputPath(input, 1) + "\n") +
                                       "Done!\n");
  EXPECT_EQ(result.exitStatus, 0);
  for (size_t i = 0; i < 2; ++i) {
    expectPages(outputPath(input, i), c.recordsOf(i));
  }
}

// A container that goes on past 4 GiB, where a 32-bit count of bytes read
// would wrap: 4 GiB of filler words (a sparse file, all zeros) and then a
// stream, which must come out whole.
TEST_F(ProgramTest, InputBeyondFourGiB) {
  constexpr uintmax_t kFiller = uintmax_t{1} << 32;
  RuleCase c;
  c.pagesTo(0, 0x10, 0, 13, 13);
  writeFile(path(kInput), "");
  fs::resize_file(path(kInput), kFiller);
  std::ofstream(path(kInput), std::ios::binary | std::ios::app) << c.container.bytes();
  ASSERT_EQ(fs::file_size(path(kInput)), kFiller + c.container.bytes().size());
  ProcessResult result = run({kInput});
  EXPECT_EQ(result.standardOutput, kBanner + writing(0) + "Done!\n");
  EXPECT_EQ(result.exitStatus, 0);
  expectPages(outputPath(kInput, 0), c.recordsOf(0));
}

}  // namespace
}  // namespace marrowgate::test
