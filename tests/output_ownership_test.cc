// What else may happen to a run's outputs while it runs, and what the run
// prints about it: a second run on the same input, a file cut by another
// process, names that are hard links, a console that asks not to wait, and
// names that hold control bytes. Whatever happens, "Done!" means that every
// output is what a clean run writes, and every line is one the run meant.
//
// A run is held in the middle by its console: a pipe made small, which the
// test does not read until it has done what it wants. Nothing is printed
// after the last "Writing Ogg to" line until the end, so a run held there
// has every output created so far open.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/container_builder.h"
#include "support/fault_harness.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;

const char kInput[] = "in.mediastream_s";
const char kBanner[] = "Marrowgate 0.0\n\n";
// The smallest pipe there is: a run fills it with its first hundred lines.
constexpr int kPipeBytes = 4096;

const ProgramUnderTest& program() {
  static const ProgramUnderTest program = programUnderTest(MARROWGATE_BINARY);
  return program;
}

// Windows has neither control bytes in names nor pipes set not to wait.
bool windowsProgram() { return program().name.ends_with(".exe"); }

std::vector<std::string> command(const std::string& input) {
  std::vector<std::string> words = program().command;
  words.push_back(input);
  return words;
}

std::string outputName(int index) { return outputPath(kInput, index); }

// More streams than a small pipe holds lines for, one after another, but
// for the first, whose last pages come after all the others: its file is
// written again after the run was held. Its first pages fill more than a
// writer's buffer, so that some are in its file before the run is held. The
// streams' pages differ with `variant`.
std::string manyStreams(int variant) {
  ContainerBuilder container;
  auto add = [&](uint16_t stream, uint32_t sequence, uint32_t pageCount, size_t length) {
    Record record = streamPage(static_cast<uint16_t>(8 * stream), sequence, pageCount);
    record.payload.resize(length, static_cast<char>('a' + variant));
    container.add(record);
  };
  for (uint32_t sequence = 0; sequence < 20; ++sequence) add(1, sequence, 27, 60000);
  for (uint16_t stream = 2; stream <= 200; ++stream) {
    for (uint32_t sequence = 0; sequence < 13; ++sequence) add(stream, sequence, 13, 10);
  }
  for (uint32_t sequence = 20; sequence < 27; ++sequence) add(1, sequence, 27, 60000);
  return container.bytes();
}

// The outputs a clean run writes from `container`, by name, and what it prints.
Outcome cleanRun(const std::string& container) {
  Folder folder;
  writeFile(folder / kInput, container);
  RunOptions options;
  options.notOutputs = {kInput};
  return runInFolder(folder, command(kInput), options);
}

// The regular files in `folder` but `except`, by name.
std::map<std::string, std::string> filesIn(const Folder& folder,
                                           const std::set<std::string>& except = {kInput,
                                                                                  "errors"}) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (!except.contains(name) && entry.is_regular_file()) files[name] = readFile(entry.path());
  }
  return files;
}

// Checks that `files` are `expected`, naming each file that differs.
void expectSameFiles(const std::map<std::string, std::string>& files,
                     const std::map<std::string, std::string>& expected) {
  std::set<std::string> names, expectedNames;
  for (const auto& [name, bytes] : files) names.insert(name);
  for (const auto& [name, bytes] : expected) expectedNames.insert(name);
  ASSERT_EQ(names, expectedNames);
  for (const auto& [name, bytes] : expected) {
    const std::string& found = files.at(name);
    EXPECT_TRUE(found == bytes) << name << ": " << found.size() << " bytes, " << bytes.size()
                                << " expected";
  }
}

// A run on `folder`'s input whose console is a pipe of kPipeBytes that the
// test reads only when it says so.
class HeldRun {
 public:
  explicit HeldRun(const Folder& folder, bool consoleWaits = true) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes), kPipeBytes);
    if (!consoleWaits) {
      EXPECT_EQ(fcntl(ends[1], F_SETFL, O_WRONLY | O_NONBLOCK), 0);
    }
    console_ = ends[0];
    run_.emplace(folder, command(kInput), ends[1]);
    close(ends[1]);
  }
  ~HeldRun() {
    if (console_ >= 0) close(console_);
  }

  // Waits until the run has filled the pipe and so waits on it.
  bool awaitHeld() {
    for (int tries = 0; tries < 6000; ++tries) {
      int waiting = 0;
      if (ioctl(console_, FIONREAD, &waiting) == 0 && waiting > kPipeBytes - 64) return true;
      if (!run_->running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Reads the console to its end and waits for the run: its exit status,
  // or -1 when it did not exit.
  int finish() {
    char bytes[4096];
    for (ssize_t got; (got = read(console_, bytes, sizeof(bytes))) > 0;)
      printed_.append(bytes, got);
    std::string errors;
    const int status = run_->wait(errors);
    EXPECT_EQ(errors, "");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& printed() const { return printed_; }

 private:
  int console_ = -1;
  std::optional<StartedRun> run_;
  std::string printed_;
};

// A second run on the same input, as from a double click, stops at the first
// output the first run holds, touching nothing; the first ends as a clean run.
TEST(OutputOwnershipTest, ASecondRunLeavesTheFirstRunsOutputsAlone) {
  const std::string container = manyStreams(0);
  const Outcome clean = cleanRun(container);
  Folder folder;
  writeFile(folder / kInput, container);
  HeldRun first(folder);
  ASSERT_TRUE(first.awaitHeld());
  // The output the second run meets first. (Wine's console may let the
  // first run go on a little, so the other files may still grow.)
  const std::string first0 = readFile(folder / outputName(0));
  ASSERT_FALSE(first0.empty());

  const ProcessResult second = runProcess(command(kInput), folder.path().string());
  EXPECT_EQ(second.standardOutput, kBanner + ("Writing Ogg to " + outputName(0)) +
                                       "\nerror creating " + outputName(0) + "\n");
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_TRUE(readFile(folder / outputName(0)) == first0);

  EXPECT_EQ(first.finish(), 0);
  EXPECT_EQ(first.printed(), clean.process.standardOutput);
  expectSameFiles(filesIn(folder), clean.outputs);
}

// An output cut by another process while the run has it open, and written
// again after: the run's count of bytes written and the file's length
// differ, and the run says so rather than "Done!".
TEST(OutputOwnershipTest, AnOutputCutDuringTheRunIsAnError) {
  Folder folder;
  writeFile(folder / kInput, manyStreams(0));
  HeldRun run(folder);
  ASSERT_TRUE(run.awaitHeld());
  fs::resize_file(folder / outputName(0), 0);
  EXPECT_EQ(run.finish(), 1);
  EXPECT_TRUE(run.printed().ends_with("Writing Ogg to " + outputName(199) + "\nerror writing " +
                                      outputName(0) + "\n"))
      << run.printed();
}

// An output renamed during the run to the name of an output still to come:
// both would be one file, so the later output is not created, and the
// earlier one's bytes stay as they were, under the new name.
TEST(OutputOwnershipTest, TwoOutputsAreNeverOneFile) {
  Folder folder;
  writeFile(folder / kInput, manyStreams(0));
  HeldRun run(folder);
  ASSERT_TRUE(run.awaitHeld());
  const std::string moved = readFile(folder / outputName(2));
  fs::rename(folder / outputName(2), folder / outputName(190));
  EXPECT_EQ(run.finish(), 1);
  EXPECT_TRUE(run.printed().ends_with("Writing Ogg to " + outputName(190) + "\nerror creating " +
                                      outputName(190) + "\n"))
      << run.printed();
  EXPECT_EQ(readFile(folder / outputName(190)), moved);
}

// An output name that is a hard link is given a file of its own: neither
// another output nor a file outside the run shares its bytes.
TEST(OutputOwnershipTest, HardLinkedOutputsGetFilesOfTheirOwn) {
  ContainerBuilder older;
  older.stream(0x10, 20).stream(0x18, 30);
  ContainerBuilder newer;
  newer.stream(0x10, 25).stream(0x20, 15);
  const Outcome clean = cleanRun(newer.bytes());
  ASSERT_EQ(clean.process.exitStatus, 0);

  Folder folder;
  writeFile(folder / kInput, older.bytes());
  ASSERT_EQ(runInFolder(folder, command(kInput)).process.exitStatus, 0);
  const std::string olderFirst = readFile(folder / outputName(0));
  // Both outputs one file, and that file also kept under another name.
  fs::remove(folder / outputName(1));
  fs::create_hard_link(folder / outputName(0), folder / outputName(1));
  fs::create_hard_link(folder / outputName(0), folder / "keep.ogg");

  writeFile(folder / kInput, newer.bytes());
  RunOptions options;
  options.notOutputs = {kInput, "keep.ogg"};
  const Outcome again = runInFolder(folder, command(kInput), options);
  EXPECT_EQ(again.process.standardOutput, clean.process.standardOutput);
  EXPECT_EQ(again.process.exitStatus, 0);
  EXPECT_EQ(again.outputs, clean.outputs);
  EXPECT_EQ(readFile(folder / "keep.ogg"), olderFirst);
}

// A console set not to wait, whose reader is slow: every line arrives.
TEST(OutputOwnershipTest, AConsoleThatAsksNotToWaitIsWaitedFor) {
  if (windowsProgram()) GTEST_SKIP() << "Windows has no pipes set not to wait";
  const std::string container = manyStreams(0);
  const Outcome clean = cleanRun(container);
  Folder folder;
  writeFile(folder / kInput, container);
  HeldRun run(folder, false);
  ASSERT_TRUE(run.awaitHeld());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.printed(), clean.process.standardOutput);
  expectSameFiles(filesIn(folder), clean.outputs);
}

// A name's control bytes are printed escaped, so that no name ends a line
// or reaches the terminal; the files keep the names as given.
TEST(OutputOwnershipTest, NamesCannotForgeLines) {
  Folder folder;
  // A missing input whose name would print a last line "Done!".
  const ProcessResult missing = runProcess(command("z\nDone!"), folder.path().string());
  EXPECT_EQ(missing.standardOutput, std::string(kBanner) + "error opening z\\nDone!\n");
  EXPECT_EQ(missing.exitStatus, 1);

  if (windowsProgram()) return;  // no control bytes in a Windows name
  const std::string input = "\x1b[2J\x1b]0;title\x07\t.mediastream_s";
  const std::string printed = "\\x1b[2J\\x1b]0;title\\x07\\t.mediastream_s";
  writeFile(folder / input, ContainerBuilder().stream(0x10, 20).stream(0x18, 20).bytes());
  const ProcessResult run = runProcess(command(input), folder.path().string());
  EXPECT_EQ(run.standardOutput, kBanner + ("Writing Ogg to " + outputPath(printed, 0) + "\n") +
                                    ("Writing Ogg to " + outputPath(printed, 1) + "\n") +
                                    "Done!\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(fs::is_regular_file(folder / outputPath(input, 0)));
  EXPECT_TRUE(fs::is_regular_file(folder / outputPath(input, 1)));
}

}  // namespace
}  // namespace marrowgate::test
