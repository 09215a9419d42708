// Bad input and failing surroundings, run as real processes of the built
// binary. Whatever happens the tool must end with exit status 0 or 1 and
// nothing on standard error, say "Done!" only when it exits with 0, and leave
// every page it wrote whole on disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/broken_containers.h"
#include "support/container_builder.h"
#include "support/fault_harness.h"
#include "support/ogg_check.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;

const char kInput[] = "in.mediastream_s";

std::string outputName(size_t index) { return outputPath(kInput, index); }

// Runs the tool on `container` in `folder`, under `limits`, `wrapper` and
// `redirections` as runInFolder takes them.
Outcome runTool(const Folder& folder, const std::string& container, const std::string& limits = "",
                const std::vector<std::string>& wrapper = {},
                const std::string& redirections = "") {
  writeFile(folder / kInput, container);
  static const ProgramUnderTest program = programUnderTest(MARROWGATE_BINARY);
  std::vector<std::string> command = program.command;
  command.push_back(kInput);
  return runInFolder(folder, command, {limits, wrapper, redirections, {kInput}, ""});
}

// Checks that the run left nothing in `folder` but its input and the
// outputs it announced: no temporary or stray file.
void expectNothingUnannounced(const Folder& folder, const Outcome& outcome) {
  std::set<std::string> names = {kInput};
  std::istringstream lines(outcome.process.standardOutput);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Writing Ogg to ")) names.insert(line.substr(15));
  }
  expectOnly(folder, names);
}

// Two streams of 14 pages with payloads of 0-3 bytes: the first 13 pages of
// 0x10, then of 0x18, then their last pages with filler words between and
// after, so that there is a cut in every kind of unit and in each switch
// between the streams. Where each record lies is kept.
class TwoStreams {
 public:
  struct Placed {
    size_t output;
    size_t start;  // of the header
    size_t end;    // one past the payload
  };

  TwoStreams() {
    for (uint32_t sequence = 0; sequence < 13; ++sequence) add(0, 0x10, sequence);
    for (uint32_t sequence = 0; sequence < 13; ++sequence) add(1, 0x18, sequence);
    add(0, 0x10, 13);
    container_.filler(0xFFFF, 0x0007);
    add(1, 0x18, 13);
    container_.filler().filler();
  }

  const std::string& bytes() const { return container_.bytes(); }
  const std::vector<Placed>& records() const { return records_; }

  // How many pages `output` must hold when the input ends after `length` bytes.
  size_t pagesWithin(size_t output, size_t length) const {
    size_t pages = 0;
    for (const Placed& record : records_) pages += record.output == output && record.end <= length;
    return pages;
  }
  // The shortest prefix that holds every record.
  size_t lastRecordEnd() const { return records_.back().end; }

 private:
  void add(size_t output, uint16_t streamId, uint32_t sequenceNumber) {
    Record record = streamPage(streamId, sequenceNumber, 14);
    record.payload.resize(sequenceNumber % 4);
    const size_t start = container_.bytes().size();
    container_.add(record);
    records_.push_back({output, start, container_.bytes().size()});
  }

  ContainerBuilder container_;
  std::vector<Placed> records_;
};

// `bytes` with the `width` bytes at `offset` replaced by `value`, little-endian.
std::string patched(std::string bytes, size_t offset, size_t width, uint32_t value) {
  for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

TEST(FaultTest, EveryPrefixEndsCleanlyWithAPrefixOfTheOutput) {
  const TwoStreams fixture;
  const std::string& whole = fixture.bytes();
  Folder fullFolder;
  const Outcome full = runTool(fullFolder, whole);
  expectSound(full);
  ASSERT_EQ(full.process.exitStatus, 0);
  ASSERT_EQ(full.outputs.size(), 2u);

  for (size_t length = 0; length <= whole.size() && !HasFailure(); ++length) {
    SCOPED_TRACE("cut after " + std::to_string(length) + " bytes");
    Folder folder;
    const Outcome cut = runTool(folder, whole.substr(0, length));
    const std::map<std::string, ParsedOgg> parsed = expectSound(cut);
    EXPECT_EQ(cut.process.exitStatus == 0, length >= fixture.lastRecordEnd());
    for (const auto& [name, bytes] : cut.outputs) {
      ASSERT_EQ(full.outputs.count(name), 1u) << name;
      EXPECT_TRUE(full.outputs.at(name).starts_with(bytes)) << name;
    }
    for (size_t output = 0; output < 2; ++output) {
      const auto found = parsed.find(outputName(output));
      const size_t pages = found == parsed.end() ? 0 : found->second.pages.size();
      EXPECT_EQ(pages, fixture.pagesWithin(output, length))
          << outputName(output) << (found == parsed.end() ? " missing" : "") << "; the tool said:\n"
          << cut.process.standardOutput;
    }
  }
}

// Every bit of the records where the program decides something (each
// stream's first page, the page that binds it, the switches between the
// streams, the last page) and of the filler words.
TEST(FaultTest, SingleBitFlips) {
  const TwoStreams fixture;
  std::vector<std::pair<size_t, size_t>> ranges;  // [start, end) of the bytes to flip
  for (size_t index : {0, 12, 13, 25, 26, 27}) {
    const size_t start = fixture.records()[index].start;
    ranges.push_back({start, start + 32});
  }
  const size_t afterFirstLast = fixture.records()[26].end;
  ranges.push_back({afterFirstLast, afterFirstLast + 4});
  ranges.push_back({fixture.lastRecordEnd(), fixture.bytes().size()});

  for (const auto& [start, end] : ranges) {
    for (size_t bit = start * 8; bit < end * 8 && !HasFailure(); ++bit) {
      SCOPED_TRACE("bit " + std::to_string(bit % 8) + " of byte " + std::to_string(bit / 8));
      std::string bytes = fixture.bytes();
      bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
      Folder folder;
      expectSound(runTool(folder, bytes));
    }
  }
}

// Values at the edges of each header field, put into each record in turn.
TEST(FaultTest, ExtremeHeaderValues) {
  struct Field {
    std::string name;
    size_t offset;
    size_t width;
    uint32_t value;
  };
  std::vector<Field> fields;
  for (uint32_t length : {0u, 65024u, 65025u, 0xFFFFFFFFu}) {
    fields.push_back({"payload length", 4, 4, length});
  }
  for (uint32_t flag : {2u, 0xFFFFFFFFu}) {
    fields.push_back({"first flag", 8, 4, flag});
    fields.push_back({"last flag", 12, 4, flag});
  }
  fields.push_back({"sequence number", 24, 4, 0xFFFFFFFF});
  for (uint32_t tag : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0xFFFFu}) {
    fields.push_back({"tag word", 2, 2, tag});
  }

  const TwoStreams fixture;
  for (size_t index = 0; index < fixture.records().size(); ++index) {
    for (const Field& field : fields) {
      if (HasFailure()) return;
      SCOPED_TRACE(field.name + " " + std::to_string(field.value) + " in record " +
                   std::to_string(index));
      const std::string bytes = patched(
          fixture.bytes(), fixture.records()[index].start + field.offset, field.width, field.value);
      Folder folder;
      expectSound(runTool(folder, bytes));
    }
  }
}

TEST(FaultTest, LaterOutputThatCannotBeCreated) {
  Folder folder;
  fs::create_directory(folder / outputName(1));
  const Outcome result =
      runTool(folder, ContainerBuilder().stream(0x10, 13).stream(0x18, 13).bytes());
  EXPECT_EQ(result.process.exitStatus, 1);
  EXPECT_TRUE(result.process.standardOutput.ends_with("Writing Ogg to " + outputName(1) +
                                                      "\nerror creating " + outputName(1) + "\n"))
      << result.process.standardOutput;
  std::map<std::string, ParsedOgg> parsed = expectSound(result);
  EXPECT_EQ(parsed[outputName(0)].pages.size(), 13u);
}

// A bank of `streams` streams of `pages` pages. One after another, or else
// interleaved: the first 13 pages of each stream in a run, which binds it,
// then the remaining pages of every stream in turn, so that every output is
// written to again long after its stream began.
ContainerBuilder bank(size_t streams, uint32_t pages, bool interleaved) {
  ContainerBuilder container;
  const uint32_t run = interleaved ? 13 : pages;
  for (size_t stream = 1; stream <= streams; ++stream) {
    for (uint32_t sequence = 0; sequence < run; ++sequence) {
      container.add(bankPage(stream, sequence, pages));
    }
  }
  for (uint32_t sequence = run; sequence < pages; ++sequence) {
    for (size_t stream = 1; stream <= streams; ++stream) {
      container.add(bankPage(stream, sequence, pages));
    }
  }
  return container;
}

// Far more streams than the process may have files open: every output is
// still written whole, under any limit that leaves a handful of descriptors.
TEST(FaultTest, MoreStreamsThanTheProcessMayOpenFiles) {
  struct Case {
    size_t streams;
    uint32_t pages;
    bool interleaved;
    std::string limits;
  };
  const Case cases[] = {
      {8191, 16, true, "-n 64"},  // every stream id there is
      {3000, 20, false, "-n 1024"},
      {40, 20, true, "-n 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.streams) + (c.interleaved ? " interleaved" : " in sequence") +
                 " streams, ulimit " + c.limits);
    Folder folder;
    const Outcome result =
        runTool(folder, bank(c.streams, c.pages, c.interleaved).bytes(), c.limits);
    EXPECT_EQ(result.process.exitStatus, 0);
    EXPECT_TRUE(result.process.standardOutput.ends_with("Writing Ogg to " +
                                                        outputName(c.streams - 1) + "\nDone!\n"))
        << result.process.standardOutput.substr(result.process.standardOutput.size() - 200);
    ASSERT_EQ(result.outputs.size(), c.streams);
    std::map<std::string, ParsedOgg> parsed = expectSound(result);
    for (size_t output = 0; output < c.streams && !HasFailure(); ++output) {
      SCOPED_TRACE(outputName(output));
      const std::vector<ParsedPage>& pages = parsed[outputName(output)].pages;
      ASSERT_EQ(pages.size(), c.pages);
      for (uint32_t sequence = 0; sequence < c.pages; ++sequence) {
        EXPECT_EQ(pages[sequence].packet, bankPage(output + 1, sequence, c.pages).payload)
            << "page " << sequence;
      }
    }
  }
}

// The native binary, or the one the environment names (see programUnderTest).
const char* binary() {
  static const ProgramUnderTest program = programUnderTest(MARROWGATE_BINARY);
  return program.command.back().c_str();
}

// Runs the tool in `folder` under `ulimit -n limit` on `first` and then
// `rest`, fed through a pipe, and has `change` change output 0 once stream
// 100 has begun in between. Checks that the run, whose last output is
// `lastOutput`, ends with exit status 1 and "error writing" output 0.
void expectChangeNoticed(const Folder& folder, const ContainerBuilder& first,
                         const ContainerBuilder& rest, size_t lastOutput, const std::string& limit,
                         void (*change)(const std::string& output)) {
  FedRun run(folder, kInput, {binary()}, "-n " + limit);
  ASSERT_TRUE(run.feed(first.bytes()));
  ASSERT_TRUE(run.awaitOutput("Writing Ogg to " + outputName(100) + "\n")) << run.printed();
  change(folder / outputName(0));
  run.feed(rest.bytes());  // the tool may stop reading at the error
  const int status = run.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(run.printed().ends_with("Writing Ogg to " + outputName(lastOutput) +
                                      "\nerror writing " + outputName(0) + "\n"))
      << run.printed();
}

// An output is only ever opened again when it is still the file the run
// created: removed or replaced while the cache had it closed, the run stops
// with "error writing" and writes nothing into what is there now. The input
// comes through a pipe, so that the output can be changed while the tool
// waits for the rest.
TEST(FaultTest, OutputChangedWhileClosedByTheCache) {
  constexpr uint16_t kStreams = 120;
  constexpr uint32_t kPages = 14;
  // The first 13 pages of every stream, with payloads large enough that the
  // tool reads past stream 100's beginning before the input pauses.
  ContainerBuilder first;
  for (uint16_t stream = 1; stream <= kStreams; ++stream) {
    for (uint32_t sequence = 0; sequence < 13; ++sequence) {
      Record record = streamPage(static_cast<uint16_t>(8 * stream), sequence, kPages);
      record.payload.assign(2000, static_cast<char>(sequence));
      first.add(record);
    }
  }
  ContainerBuilder rest;
  for (uint16_t stream = 1; stream <= kStreams; ++stream) {
    rest.add(streamPage(static_cast<uint16_t>(8 * stream), 13, kPages));
  }

  struct Case {
    std::string name;
    void (*change)(const std::string& output);
    const char* leftThere;  // nullptr when nothing is
  };
  const Case cases[] = {
      {"removed", [](const std::string& output) { fs::remove(output); }, nullptr},
      {"replaced by a new file",
       [](const std::string& output) {
         fs::remove(output);
         writeFile(output, "theirs");
       },
       "theirs"},
      {"replaced by a symbolic link",
       [](const std::string& output) {
         fs::remove(output);
         writeFile(output + ".other", "theirs");
         fs::create_symlink(fs::path(output).filename().string() + ".other", output);
       },
       "theirs"},
  };
  for (const Case& c : cases) {
    for (const std::string limit : {"64", "16"}) {
      SCOPED_TRACE(c.name + " under ulimit -n " + limit);
      Folder folder;
      // Once stream 100 has begun, far more outputs have been opened since
      // the first one than the cache may keep.
      expectChangeNoticed(folder, first, rest, kStreams - 1, limit, c.change);
      if (c.leftThere == nullptr) {
        EXPECT_FALSE(fs::exists(folder / outputName(0)));
      } else {
        EXPECT_EQ(readFile(folder / outputName(0)), c.leftThere);
      }
    }
  }
}

// Changes by another process that leave an output one link and its size.
void renameAway(const std::string& output) { fs::rename(output, output + ".moved"); }
void writeInPlace(const std::string& output) {
  // Well after the run's last write into it: the file system's clock is
  // coarse.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int file = open(output.c_str(), O_WRONLY);
  ASSERT_GE(file, 0);
  EXPECT_EQ(pwrite(file, "XXXX", 4, 40), 4);
  close(file);
}

// A stream's file changed after its last page was written, before the run
// ends: whether the run still held it open (a limit of 1024 files) or had
// closed it to make room for others (16), it is checked once more, by its
// name, before "Done!", and the run says that it no longer holds what was
// written. A write in place to the same size shows in the file's time of
// modification.
TEST(FaultTest, FinishedOutputChangedBeforeTheEnd) {
  constexpr uint16_t kStreams = 130;
  // Whole streams one after another, output 0 finished long before the
  // input pauses, with payloads large enough that the tool reads past
  // stream 100's beginning by then (it waits for a whole block of a pipe).
  ContainerBuilder first;
  ContainerBuilder rest;
  for (uint16_t stream = 1; stream <= kStreams; ++stream) {
    for (uint32_t sequence = 0; sequence < 13; ++sequence) {
      Record record = streamPage(static_cast<uint16_t>(8 * stream), sequence, 13);
      record.payload.assign(2000, static_cast<char>(sequence));
      (stream <= 120 ? first : rest).add(record);
    }
  }

  struct Case {
    std::string name;
    void (*change)(const std::string& output);
  };
  const Case cases[] = {
      {"removed", [](const std::string& output) { fs::remove(output); }},
      {"emptied", [](const std::string& output) { fs::resize_file(output, 0); }},
      {"replaced by a new file",
       [](const std::string& output) {
         fs::remove(output);
         writeFile(output, "theirs");
       }},
      {"renamed away", renameAway},
      {"grown", [](const std::string& output) { writeFile(output, readFile(output) + "more"); }},
      {"written in place", writeInPlace},
  };
  for (const Case& c : cases) {
    for (const std::string limit : {"1024", "16"}) {
      SCOPED_TRACE(c.name + " under ulimit -n " + limit);
      Folder folder;
      expectChangeNoticed(folder, first, rest, kStreams - 1, limit, c.change);
    }
  }
}

// Tells the test, as it happens, when a file in `folder` meets one of the
// inotify `events`: opened, say, or closed after writing.
class FolderWatch {
 public:
  FolderWatch(const Folder& folder, uint32_t events) : descriptor_(inotify_init1(IN_CLOEXEC)) {
    EXPECT_GE(descriptor_, 0);
    EXPECT_GE(inotify_add_watch(descriptor_, folder.path().c_str(), events), 0);
  }
  ~FolderWatch() { close(descriptor_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Waits for an event of the file `name`; false when none came in a minute.
  bool await(const std::string& name) {
    alignas(inotify_event) char events[4096];
    pollfd watch = {descriptor_, POLLIN, 0};
    while (poll(&watch, 1, 60000) == 1) {
      const ssize_t got = read(descriptor_, events, sizeof(events));
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && name == event->name) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  int descriptor_;
};

// The tool's command on its input, run under `wrapper`.
std::vector<std::string> wrapped(const std::vector<std::string>& wrapper) {
  std::vector<std::string> command = wrapper;
  command.insert(command.end(), {binary(), kInput});
  return command;
}

// An output changed by another process right after its own close, while
// the run closes the others: every output is closed first, and only then is
// each checked again by its name, so the change is found before "Done!". A
// watcher acts at the close; the run is held up after every close, so that
// it acts in time.
TEST(FaultTest, OutputChangedBetweenItsCloseAndTheEnd) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own calls would be held up too";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  struct Case {
    std::string name;
    void (*change)(const std::string& output);
  };
  const Case cases[] = {
      {"emptied", [](const std::string& output) { fs::resize_file(output, 0); }},
      {"renamed away", renameAway},
      {"written in place", writeInPlace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    writeFile(folder / kInput, ContainerBuilder().stream(0x10, 20).stream(0x18, 30).bytes());
    FolderWatch watch(folder, IN_CLOSE_WRITE);
    const int console = open((folder / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(console, 0);
    StartedRun run(folder, wrapped(delayingEveryReturn("close", 300000)), console);
    close(console);
    ASSERT_TRUE(watch.await(outputName(0)));
    c.change(folder / outputName(0));
    std::string errors;
    const int status = run.wait(errors);
    EXPECT_EQ(errors, "");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string printed = readFile(folder / "console");
    EXPECT_TRUE(printed.ends_with("\nerror writing " + outputName(0) + "\n")) << printed;
  }
}

// Two runs on one input at once, output 0's name a hard link to a file that
// is not an output. The second run opened that file by the name and takes
// its lock only after the first run gave the name a file of its own (held
// up here before it locks). The name is no longer the file locked: the
// second run stops there, and the other name keeps its bytes.
TEST(FaultTest, HardLinkedOutputSeenByASecondRunBeforeItWasReplaced) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own calls would be held up too";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  const std::string container = ContainerBuilder().stream(0x10, 20).stream(0x18, 30).bytes();
  const Outcome clean = [&] {
    Folder folder;
    return runTool(folder, container);
  }();
  ASSERT_EQ(clean.process.exitStatus, 0);
  // The first lock the tool takes is output 0's: which fcntl call that is.
  int lockCall = 0;
  {
    Folder folder;
    runTool(folder, container, "", tracingCalls(folder / "trace", "fcntl"));
    std::istringstream trace(readFile(folder / "trace"));
    for (std::string line; std::getline(trace, line);) {
      if (line.find("fcntl(") == std::string::npos) continue;
      ++lockCall;
      if (line.find("SETLK") != std::string::npos) break;
    }
  }

  Folder folder;
  writeFile(folder / kInput, container);
  writeFile(folder / "keep.txt", "not an output");
  fs::create_hard_link(folder / "keep.txt", folder / outputName(0));
  FolderWatch watch(folder, IN_OPEN);
  const int console = open((folder / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(console, 0);
  StartedRun second(folder, wrapped(delayingCall("fcntl", lockCall, 2000000)), console);
  close(console);
  ASSERT_TRUE(watch.await(outputName(0)));

  const ProcessResult first = runProcess({binary(), kInput}, folder.path().string());
  EXPECT_EQ(first.standardOutput, clean.process.standardOutput);
  EXPECT_EQ(first.exitStatus, 0);
  std::string errors;
  const int status = second.wait(errors);
  EXPECT_EQ(errors, "");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string printed = readFile(folder / "console");
  EXPECT_TRUE(printed.ends_with("Writing Ogg to " + outputName(0) + "\nerror creating " +
                                outputName(0) + "\n"))
      << printed;
  EXPECT_TRUE(readFile(folder / "keep.txt") == "not an output") << "keep.txt was written";
  for (const auto& [name, bytes] : clean.outputs) {
    EXPECT_TRUE(readFile(folder / name) == bytes) << name;
  }
}

// SIGINT, SIGTERM and SIGHUP while the tool waits on its input: the tool
// stops without waiting for more, every page of the records fed so far is
// written out whole, the tool says so, and it then ends by the signal, as a
// shell loop around it expects. The feed that fills a read block exactly
// has the tool wait on a block of which nothing has come.
TEST(FaultTest, SignalEndsTheRunWithEveryAcceptedPage) {
  constexpr uint32_t kPages = 60;
  // Two streams bound, then interleaved; the feed stops after `fed` records.
  std::vector<Record> records;
  for (uint16_t streamId : {0x10, 0x18}) {
    for (uint32_t sequence = 0; sequence < 13; ++sequence) {
      records.push_back(streamPage(streamId, sequence, kPages));
    }
  }
  for (uint32_t sequence = 13; sequence < kPages; ++sequence) {
    for (uint16_t streamId : {0x10, 0x18}) {
      Record record = streamPage(streamId, sequence, kPages);
      record.payload.assign(sequence * 700, static_cast<char>(sequence));  // up to 41 KB
      records.push_back(record);
    }
  }
  struct Feed {
    size_t records;
    bool wholeBlock;  // filler words after the records, to 512 KiB
  };
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const Feed feed : {Feed{5, false}, Feed{30, false}, Feed{30, true}, Feed{101, false}}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " after " + std::to_string(feed.records) +
                   " records" + (feed.wholeBlock ? " in a whole block" : ""));
      ContainerBuilder container;
      for (size_t i = 0; i < feed.records; ++i) container.add(records[i]);
      std::string bytes = container.bytes();
      if (feed.wholeBlock) {
        ASSERT_LT(bytes.size(), size_t{1} << 19);
        bytes.resize(size_t{1} << 19, '\0');
      }
      Folder folder;
      FedRun run(folder, kInput, {binary()}, "-n 1024");
      ASSERT_TRUE(run.feed(bytes));
      run.waitUntilTaken();
      run.signal(signal);
      EXPECT_TRUE(run.awaitOutput("\nInterrupted\n")) << run.printed();
      const int status = run.finish();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_TRUE(run.printed().ends_with("\nInterrupted\n")) << run.printed();
      for (size_t output = 0; output < 2; ++output) {
        size_t pages = 0;
        for (size_t i = 0; i < feed.records; ++i) {
          pages += records[i].tagWord == (output == 0 ? 0x10 : 0x18);
        }
        if (pages == 0) continue;
        const ParsedOgg ogg = parseOgg(readFile(folder / outputName(output)));
        EXPECT_TRUE(ogg.ok) << ogg.error;
        EXPECT_EQ(ogg.pages.size(), pages) << outputName(output);
      }
    }
  }
}

// Under a 64 MiB limit on address space, far below the lengths a header can
// declare, every run still ends with its own message: memory grows neither
// with a length read from the file nor with the number of streams.
TEST(FaultTest, MemoryIsBoundedWhateverTheStreamsAndDeclaredLengths) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "a binary built with AddressSanitizer cannot start under an address-space limit";
#endif
  auto declaring = [](uint16_t streamId, uint32_t sequenceNumber, uint32_t length) {
    Record record = streamPage(streamId, sequenceNumber, 20);
    record.payloadLength = length;
    return record;
  };
  struct Case {
    std::string name;
    ContainerBuilder container;
    std::string lastLine;
  };
  std::vector<Case> cases;
  cases.push_back({"24 streams", {}, "Done!"});
  for (uint16_t stream = 1; stream <= 24; ++stream) cases.back().container.stream(stream * 8, 13);
  cases.push_back({"8,191 interleaved streams", bank(8191, 14, true), "Done!"});
  // A page of the largest size for each stream in turn, then their last
  // pages: more than 64 MiB if every stream kept its own.
  cases.push_back({"1,200 interleaved streams of the largest pages", {}, "Done!"});
  for (uint16_t stream = 1; stream <= 1200; ++stream) {
    cases.back().container.pages(static_cast<uint16_t>(stream * 8), 0, 13, 15);
  }
  for (uint16_t stream = 1; stream <= 1200; ++stream) {
    Record large = streamPage(static_cast<uint16_t>(stream * 8), 13, 15);
    large.payload.assign(65024, static_cast<char>(stream));
    cases.back().container.add(large);
  }
  for (uint16_t stream = 1; stream <= 1200; ++stream) {
    cases.back().container.pages(static_cast<uint16_t>(stream * 8), 14, 15, 15);
  }
  cases.push_back({"4 GiB in a bound stream", {}, "Payload too large: 4294967295 bytes"});
  cases.back().container.pages(0x10, 0, 14, 20).add(declaring(0x10, 14, 0xFFFFFFFF));
  cases.push_back({"2 GiB in an unbound stream", {}, "Payload too large: 2147483648 bytes"});
  cases.back().container.pages(0x10, 0, 3, 20).add(declaring(0x10, 3, 0x80000000));
  cases.push_back({"4 GiB starting a new stream", {}, "Payload too large: 4294967295 bytes"});
  cases.back().container.stream(0x10, 13).add(declaring(0x18, 0, 0xFFFFFFFF));
  cases.push_back({"largest page cut short", {}, "Stream 0x10 incomplete!"});
  cases.back().container.pages(0x10, 0, 14, 20).add(declaring(0x10, 14, 65024));
  // And every broken container the tests share.
  for (const BrokenContainer& broken : brokenContainers()) {
    cases.push_back({broken.name, broken.container, broken.message});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const Outcome result = runTool(folder, c.container.bytes(), "-v 65536");
    EXPECT_TRUE(result.process.standardOutput.ends_with("\n" + c.lastLine + "\n"))
        << result.process.standardOutput;
    EXPECT_EQ(result.process.exitStatus, c.lastLine == "Done!" ? 0 : 1);
    expectSound(result);
    expectNothingUnannounced(folder, result);
  }
}

// With a stack limit of 1 GB a thread's stack cannot be had under 64 MiB of
// address space: the input, over a block, is then read, and the outputs,
// each over a full buffer, written, on the one thread there is.
TEST(FaultTest, NoThreadToReadOrWriteWith) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "a binary built with AddressSanitizer cannot start under an address-space limit";
#endif
  ContainerBuilder container;  // 3 streams of 1.2 MB, interleaved
  for (uint32_t sequence = 0; sequence < 40; ++sequence) {
    for (uint16_t stream = 1; stream <= 3; ++stream) {
      if (sequence == 0) container.pages(static_cast<uint16_t>(stream * 8), 0, 13, 40);
      if (sequence < 13) continue;
      Record page = streamPage(static_cast<uint16_t>(stream * 8), sequence, 40);
      page.payload.assign(30000, static_cast<char>(sequence + stream));
      container.add(page);
    }
  }
  Folder folder;
  const Outcome result = runTool(folder, container.bytes(), "-v 65536 -s 1000000");
  EXPECT_TRUE(result.process.standardOutput.ends_with("\nDone!\n"))
      << result.process.standardOutput;
  EXPECT_EQ(result.process.exitStatus, 0);
  const std::map<std::string, ParsedOgg> parsed = expectSound(result);
  ASSERT_EQ(parsed.size(), 3u);
  for (uint16_t stream = 1; stream <= 3; ++stream) {
    const ParsedOgg& ogg = parsed.at(outputName(stream - 1));
    ASSERT_EQ(ogg.pages.size(), 40u) << stream;
    for (uint32_t sequence = 0; sequence < 40; ++sequence) {
      const std::string expected =
          sequence < 13 ? streamPage(static_cast<uint16_t>(stream * 8), sequence, 40).payload
                        : std::string(30000, static_cast<char>(sequence + stream));
      EXPECT_EQ(ogg.pages[sequence].packet, expected) << stream << " " << sequence;
    }
  }
}

// Three interleaved streams of `pages` pages, after their first 13 pages in
// a run each: small pages, pages of 30,000 bytes (which leave from where they
// were read, and make the input longer than the first block, so that it is
// read ahead on a second thread), and pages of 500 bytes.
ContainerBuilder threeStreams(uint32_t pages = 40) {
  const size_t sizes[] = {0, 30000, 500};
  auto page = [&](size_t stream, uint32_t sequence) {
    Record record = streamPage(static_cast<uint16_t>(0x10 + 8 * stream), sequence, pages);
    if (sizes[stream] != 0) record.payload.assign(sizes[stream], static_cast<char>(sequence));
    return record;
  };
  ContainerBuilder container;
  for (size_t stream = 0; stream < 3; ++stream) {
    for (uint32_t sequence = 0; sequence < 13; ++sequence) container.add(page(stream, sequence));
  }
  for (uint32_t sequence = 13; sequence < pages; ++sequence) {
    for (size_t stream = 0; stream < 3; ++stream) container.add(page(stream, sequence));
  }
  return container;
}

// The table of descriptors is grown to hold as many files as the limit
// allows before a second thread starts, to read ahead or to write: Linux grows the table of a
// process with two threads only after a wait for every CPU, at each doubling. An input that fits in
// the first block starts no thread, and is spared the growing, which waits too where the process
// has threads from the start (under qemu, say).
TEST(FaultTest, DescriptorTableGrownBeforeAnyThreadStarts) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own calls are not the program's to answer for";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  struct Case {
    std::string name;
    std::string container;
    bool grown;
  };
  const Case cases[] = {
      // Large pages: full buffers, written on a second thread.
      {"larger than a block", threeStreams(150).bytes(), true},
      {"within a block", ContainerBuilder().stream(0x10, 20).stream(0x18, 30).bytes(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const Outcome result = runTool(folder, c.container, "-n 256",
                                   tracingCalls(folder / "trace", "fcntl,clone,clone3"));
    ASSERT_EQ(result.process.exitStatus, 0);
    const std::string trace = readFile(folder / "trace");
    const size_t grown = trace.find("F_DUPFD_CLOEXEC, 255)");
    const size_t thread = std::min(trace.find("clone("), trace.find("clone3("));
    if (c.grown) {
      ASSERT_NE(grown, std::string::npos) << trace;
      ASSERT_NE(thread, std::string::npos) << "no second thread: " << trace;
      EXPECT_LT(grown, thread) << trace;
    } else {
      EXPECT_EQ(thread, std::string::npos) << trace;
      EXPECT_EQ(grown, std::string::npos) << trace;
    }
  }
}

// A disk that fills: the write that does not fit, even the part of it that
// did, is taken back, so that the output ends on a whole page, and the run
// says so. A limit on file size cuts writes short the same way anywhere; a
// small tmpfs, where one can be mounted, is the real thing.
TEST(FaultTest, FullDiskLeavesWholePages) {
  // Over 4 MB of large pages: several full buffers, written on a second thread.
  const ContainerBuilder container = threeStreams(150);
  Folder cleanFolder;
  const Outcome clean = runTool(cleanFolder, container.bytes());
  ASSERT_EQ(clean.process.exitStatus, 0);

  struct Case {
    std::string name;
    std::string limits;
    bool tmpfs;
  };
  // ulimit -f counts blocks of 512 bytes in sh.
  const Case cases[] = {
      {"20 KiB files", "-f 40", false},
      {"300 KiB files: the first full buffer fails on the writing thread", "-f 600", false},
      {"2 MiB files: a later full buffer fails there, others in line behind it", "-f 4096", false},
      {"a 1 MiB tmpfs", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    if (c.tmpfs) {
      const ProcessResult mount = runProcess(
          {"/bin/mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder.path().string()}, "/");
      if (mount.exitStatus != 0) {
        std::printf("Skipped the tmpfs case: mounting is not allowed here\n");
        continue;
      }
    }
    const Outcome result = runTool(folder, container.bytes(), c.limits);
    if (c.tmpfs) {
      const std::string unmount = "umount " + folder.path().string();
      EXPECT_EQ(std::system(unmount.c_str()), 0);
    }
    EXPECT_EQ(result.process.exitStatus, 1);
    const std::string line = lastLine(result.process);
    EXPECT_TRUE(line.starts_with("error writing ") && outputNumber(line.substr(14), kInput))
        << result.process.standardOutput;
    expectSound(result);
    expectPrefixes(clean, result);
    if (!c.tmpfs) expectNothingUnannounced(folder, result);  // the tmpfs is gone
  }
}

// A write that fails part way, on a file size limit, and whose cutting back
// fails too: the file ends in part of a page, and the message says so.
TEST(FaultTest, FailedWriteThatCannotBeTakenBack) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own calls are not the program's to answer for";
#endif
  if (!straceWorks()) {
    GTEST_SKIP() << "strace is not installed, or may not trace here";
  }
  Folder folder;
  const Outcome result =
      runTool(folder, threeStreams().bytes(), "-f 40", failingEvery("ftruncate", "EIO"));
  EXPECT_EQ(result.process.exitStatus, 1);
  const std::string line = lastLine(result.process);
  // The file named is 20 KiB long, and its pages stop short of that.
  const std::string output = line.substr(14, line.find(':') - 14);
  EXPECT_TRUE(line.starts_with("error writing ") && outputNumber(output, kInput) &&
              line.ends_with(": it ends in a partial page"))
      << result.process.standardOutput;
  ASSERT_EQ(result.outputs.count(output), 1u) << output;
  EXPECT_EQ(result.outputs.at(output).size(), 40u * 512);
  EXPECT_FALSE(parseOgg(result.outputs.at(output)).ok);
}

// What is at an output's name when its stream begins is never written
// through, nor opened when it is not a regular file: the run stops with
// "error creating" and the thing is as it was. A regular file there is
// overwritten, unless it is the input itself under another name.
TEST(FaultTest, OutputNameHoldingSomethingElse) {
  struct Case {
    std::string name;
    void (*prepare)(const Folder& folder, const std::string& output);
  };
  const Case cases[] = {
      {"a symbolic link to another file",
       [](const Folder& folder, const std::string& output) {
         writeFile(folder / "other", "theirs");
         fs::create_symlink("other", folder / output);
       }},
      {"a symbolic link to the input",
       [](const Folder& folder, const std::string& output) {
         fs::create_symlink(kInput, folder / output);
       }},
      {"a hard link to the input",
       [](const Folder& folder, const std::string& output) {
         fs::create_hard_link(folder / kInput, folder / output);
       }},
      {"a dangling symbolic link",
       [](const Folder& folder, const std::string& output) {
         fs::create_symlink("nowhere", folder / output);
       }},
      {"a FIFO",
       [](const Folder& folder, const std::string& output) {
         ASSERT_EQ(mkfifo((folder / output).c_str(), 0600), 0);
       }},
      {"a directory", [](const Folder& folder,
                         const std::string& output) { fs::create_directory(folder / output); }},
  };
  const std::string container = ContainerBuilder().stream(0x10, 13).stream(0x18, 13).bytes();
  for (const Case& c : cases) {
    for (size_t output : {0, 1}) {
      SCOPED_TRACE(c.name + " at output " + std::to_string(output));
      Folder folder;
      writeFile(folder / kInput, container);
      c.prepare(folder, outputName(output));
      const auto before = fs::symlink_status(folder / outputName(output)).type();
      const Outcome result = runTool(folder, container);
      EXPECT_EQ(result.process.exitStatus, 1);
      EXPECT_TRUE(result.process.standardOutput.ends_with(
          "Writing Ogg to " + outputName(output) + "\nerror creating " + outputName(output) + "\n"))
          << result.process.standardOutput;
      EXPECT_EQ(readFile(folder / kInput), container);
      EXPECT_EQ(fs::symlink_status(folder / outputName(output)).type(), before);
      if (fs::exists(folder / "other")) {
        EXPECT_EQ(readFile(folder / "other"), "theirs");
      }
      EXPECT_EQ(result.process.standardError, "");
    }
  }
}

const char kConsoleLost[] = "marrowgate: standard output was lost; messages are missing\n";

// Each system call that reads, opens, writes, cuts or closes a file fails
// in turn, as strace injects an error into its Nth call, for every N a
// clean run reaches: every run ends with exit status 1 and the message of
// that failure, or, where the failure was harmless (retried after EINTR,
// the input's close), exactly as the clean run ends. Never "Done!" after a
// loss; every output is whole pages, the clean run's cut short.
TEST(FaultTest, EverySystemCallFailsInTurn) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own reads and writes are not the program's to answer for";
#endif
  if (!straceWorks()) {
    GTEST_SKIP() << "strace is not installed, or may not trace here";
  }
  // Over 8 MB: many blocks.
  const std::string container = threeStreams(280).bytes();
  // An output that exists already is emptied with ftruncate, a large one on
  // a writing thread; one the run stopped before is left as it was.
  const std::string old = "old";
  const std::string large(2 << 20, 'x');
  auto prepare = [&](const Folder& folder) {
    writeFile(folder / outputName(0), large);
    writeFile(folder / outputName(2), old);
  };
  const std::string input = kInput;
  // An output's message names one of the input's outputs.
  const std::string creating = "error creating ";
  const std::string writing = "error writing ";
  Folder cleanFolder;
  prepare(cleanFolder);
  const std::string traced = (cleanFolder.path() / "trace").string();
  const Outcome clean =
      runTool(cleanFolder, container, "",
              tracingCalls(traced, "read,openat,write,clone3,close,ftruncate,fcntl,rt_sigaction"));
  ASSERT_EQ(clean.process.exitStatus, 0) << clean.process.standardOutput;
  const std::string trace = readFile(traced);
  const CallCounts counts = countCalls(trace, kMainBegins);
  const std::string readError = "error reading " + input;

  struct Call {
    std::string name;
    std::string error;
    std::vector<std::string> messages;  // how the last line may begin, each at least once
    std::vector<std::string> alsoAllowed = {};
  };
  const Call calls[] = {
      {"read", "EIO", {"error opening " + input, readError}},
      {"read", "EINTR", {}},
      {"openat", "EACCES", {"error opening " + input, creating}},
      {"write", "ENOSPC", {writing}},
      {"write", "EINTR", {}},
      // A thread refused: the input is read, or the outputs written, on the
      // run's own thread, with the same outcome. (Without a writing thread, a large page is
      // written with writev from where it was read.)
      {"clone3", "EAGAIN", {}},
      {"close", "EIO", {writing}},
      {"ftruncate", "EIO", {creating}},
      // The lock: held by another run, or not kept on this file system;
      // or the input's flags, which the C library asks for as it makes a
      // stream of the open input.
      {"fcntl", "EAGAIN", {creating}, {"error opening " + input}},
      {"fcntl", "ENOLCK", {}, {"error opening " + input}},
  };

  Outcome cleanOutputs = clean;
  cleanOutputs.outputs.erase("trace");

  for (const Call& call : calls) {
    // How often each way to end came up.
    std::map<std::string, int> seen =
        injectIntoEachOwnCall(counts, call.name, call.error, [&](int n) {
          Folder folder;
          prepare(folder);
          const Outcome result =
              runTool(folder, container, "", injectingFault(call.name, call.error, n));
          const ProcessResult& process = result.process;
          Outcome written = result;
          if (written.outputs[outputName(0)] == large) written.outputs.erase(outputName(0));
          if (written.outputs[outputName(2)] == old) written.outputs.erase(outputName(2));
          expectWholePages(written.outputs);
          expectPrefixes(cleanOutputs, written);
          if (process.exitStatus == 0) {
            EXPECT_EQ(process.standardOutput, clean.process.standardOutput);
            EXPECT_EQ(result.outputs, cleanOutputs.outputs);
            return std::string("harmless");
          }
          EXPECT_EQ(process.exitStatus, 1);
          EXPECT_EQ(process.standardOutput.find("Done!"), std::string::npos)
              << process.standardOutput;
          if (process.standardError == kConsoleLost) {
            // Only messages were lost: the outputs are the clean run's,
            // unless the writing thread's write of the same number failed
            // too, cutting its output short (at a page, as checked above).
            EXPECT_EQ(call.name, "write");
            if (counts.threadsReaching(call.name, n) == 1) {
              EXPECT_EQ(result.outputs, cleanOutputs.outputs);
            }
            return std::string("console lost");
          }
          EXPECT_EQ(process.standardError, "");
          const std::string line = lastLine(process);
          bool expected = false;
          for (const std::string& message : call.messages) expected |= line.starts_with(message);
          for (const std::string& message : call.alsoAllowed) expected |= line.starts_with(message);
          EXPECT_TRUE(expected) << process.standardOutput;
          if (line.starts_with(creating) || line.starts_with(writing)) {
            EXPECT_TRUE(outputNumber(line.substr(line.find(' ', 6) + 1), input)) << line;
          }
          return line.substr(0, line.find(' ', 6));
        });
    if (HasFailure()) return;
    // Each kind of failure shows up at least once.
    for (const std::string& message : call.messages) {
      EXPECT_GT(seen[message.substr(0, message.find(' ', 6))], 0) << call.name << " " << message;
    }
    if (call.messages.empty() && call.alsoAllowed.empty()) {
      EXPECT_EQ(seen["harmless"], counts.last(call.name) - counts.firstOwn(call.name) + 1)
          << call.name;
    }
  }
}

// Run with any of its standard descriptors closed, the tool still never
// writes an output through the console's descriptor, nor a message into an
// output: the outputs are the clean run's, and so are the messages wherever
// standard output is open.
TEST(FaultTest, ClosedStandardDescriptors) {
  const std::string container = threeStreams().bytes();
  Folder cleanFolder;
  const Outcome clean = runTool(cleanFolder, container);
  ASSERT_EQ(clean.process.exitStatus, 0);
  for (const std::string closed : {"0<&-", "1>&-", "2>&-", "0<&- 1>&-", "0<&- 1>&- 2>&-"}) {
    SCOPED_TRACE(closed);
    Folder folder;
    const Outcome result = runTool(folder, container, "", {}, closed);
    EXPECT_EQ(result.process.exitStatus, 0);
    EXPECT_EQ(result.outputs, clean.outputs);
    if (closed.find("1>&-") == std::string::npos) {
      EXPECT_EQ(result.process.standardOutput, clean.process.standardOutput);
    }
    EXPECT_EQ(result.process.standardError, "");
  }
}

// The check of each standard descriptor failing otherwise than with EBADF,
// as strace makes it fail (EINVAL, EIO): only EBADF says the descriptor is
// closed, so each is left as it is, and the run is the clean run, every
// line on standard output where it belongs.
TEST(FaultTest, StandardDescriptorCheckFailingOtherwise) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own calls are not the program's to answer for";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  const std::string container = threeStreams().bytes();
  Folder cleanFolder;
  const std::string traced = cleanFolder / "trace";
  const Outcome clean = runTool(cleanFolder, container, "", tracingCalls(traced, "fcntl"));
  ASSERT_EQ(clean.process.exitStatus, 0);
  Outcome cleanOutputs = clean;
  cleanOutputs.outputs.erase("trace");
  // Which fcntl call checks each descriptor, counted from 1.
  std::map<int, int> checks;
  std::istringstream lines(readFile(traced));
  int calls = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("fcntl(") == std::string::npos) continue;
    ++calls;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
      if (line.find("fcntl(" + std::to_string(descriptor) + ", F_GETFD)") != std::string::npos &&
          !checks.contains(descriptor)) {
        checks[descriptor] = calls;
      }
    }
  }
  ASSERT_EQ(checks.size(), 3u) << readFile(traced);
  for (const auto& [descriptor, call] : checks) {
    for (const std::string error : {"EINVAL", "EIO"}) {
      SCOPED_TRACE("descriptor " + std::to_string(descriptor) + ", " + error);
      Folder folder;
      const Outcome result = runTool(folder, container, "", injectingFault("fcntl", error, call));
      EXPECT_EQ(result.process.exitStatus, 0);
      EXPECT_EQ(result.process.standardOutput, clean.process.standardOutput);
      EXPECT_EQ(result.process.standardError, "");
      EXPECT_TRUE(result.outputs == cleanOutputs.outputs) << "the outputs are not the clean run's";
    }
  }
}

// A container read from a FIFO, as a pipe delivers it: what has come is
// worked on at once, so that the first stream's file is announced while
// the rest is still to come (not once a whole block of the reader has
// arrived); and fed in pieces of any size, down to a byte at a time, it
// gives exactly what the same container gives from a file.
TEST(FaultTest, PipedInputIsWorkedOnAsItComes) {
  ContainerBuilder builder;
  builder.pages(0x10, 0, 13, 30).pages(0x18, 0, 13, 30);
  for (uint32_t sequence = 13; sequence < 30; ++sequence) {
    builder.pages(0x10, sequence, sequence + 1, 30).pages(0x18, sequence, sequence + 1, 30);
  }
  const std::string container = builder.bytes();
  ContainerBuilder firstStream;  // the start of the container
  firstStream.pages(0x10, 0, 13, 30);
  const size_t start = firstStream.bytes().size();
  ASSERT_EQ(container.substr(0, start), firstStream.bytes());
  Folder cleanFolder;
  const Outcome clean = runTool(cleanFolder, container);
  ASSERT_EQ(clean.process.exitStatus, 0);
  for (size_t piece : {size_t{1}, size_t{100}, size_t{70000}}) {
    SCOPED_TRACE(std::to_string(piece) + " bytes at a time");
    Folder folder;
    FedRun run(folder, kInput, {binary()}, "-n 1024");
    ASSERT_TRUE(run.feed(container.substr(0, start)));
    EXPECT_TRUE(run.awaitOutput("Writing Ogg to " + outputName(0) + "\n")) << run.printed();
    for (size_t at = start; at < container.size(); at += piece) {
      ASSERT_TRUE(run.feed(container.substr(at, piece)));
    }
    const int status = run.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(run.printed(), clean.process.standardOutput);
    for (const auto& [name, bytes] : clean.outputs) {
      EXPECT_TRUE(readFile(folder / name) == bytes) << name << " is not the clean run's";
    }
  }
}

// A console that is lost on the way, as when the tool's messages go to a
// pipe that `head -1` closed, or to a full disk: the work goes on to the
// end, every output whole, and the run then says on standard error that
// its messages are missing and exits with 1, never with 0 as if all was
// told. SIGPIPE does not end it.
TEST(FaultTest, LostConsole) {
  const std::string container = threeStreams().bytes();
  Folder cleanFolder;
  const Outcome clean = runTool(cleanFolder, container);
  ASSERT_EQ(clean.process.exitStatus, 0);
  struct Case {
    std::string name;
    int (*open)();
  };
  const Case cases[] = {
      {"a pipe no one reads",
       [] {
         int ends[2];
         if (pipe(ends) != 0) return -1;
         close(ends[0]);
         return ends[1];
       }},
      {"a full disk", [] { return open("/dev/full", O_WRONLY); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const int console = c.open();
    ASSERT_GE(console, 0);
    std::string errors;
    writeFile(folder / kInput, container);
    const int status = runWithStandardOutput(folder, {binary(), kInput}, console, errors);
    close(console);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(errors, kConsoleLost);
    for (const auto& [name, bytes] : clean.outputs) {
      EXPECT_EQ(readFile(folder / name), bytes) << name;
    }
  }
}

// Under limits on address space from ample to too small for the buffers of
// 5,000 streams, every run either ends as the clean run does or says "Out of
// memory" and exits with 1, every page it had written whole; never an abort.
TEST(FaultTest, LittleMemory) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "a binary built with AddressSanitizer cannot start under an address-space limit";
#endif
  const ContainerBuilder container = bank(5000, 14, true);
  Folder cleanFolder;
  const Outcome clean = runTool(cleanFolder, container.bytes());
  ASSERT_EQ(clean.process.exitStatus, 0);
  std::map<std::string, int> endings;
  for (int kibibytes = 20480; kibibytes >= 6144; kibibytes -= 2048) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kibibytes));
    Folder folder;
    const Outcome result = runTool(folder, container.bytes(), "-v " + std::to_string(kibibytes));
    const std::string ending = lastLine(result.process);
    ++endings[ending];
    if (ending == "Done!") {
      EXPECT_EQ(result.outputs, clean.outputs);
      continue;
    }
    EXPECT_EQ(ending, "Out of memory") << result.process.standardOutput;
    EXPECT_EQ(result.process.exitStatus, 1);
    expectSound(result);
    expectPrefixes(clean, result);
  }
  EXPECT_GT(endings["Out of memory"], 0);
}

}  // namespace
}  // namespace marrowgate::test
