// marrowgate-extract in failing surroundings, run as a real process on two
// or three containers at once: each system call failing in turn, an output
// locked by another run, a signal. Whatever happens, a container it does not
// name as failed holds exactly a clean run's outputs, the summary and the
// exit status agree with the containers' lines, a failure in one container
// leaves the others alone, and every output is whole pages.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/container_builder.h"
#include "support/fault_harness.h"
#include "support/ogg_check.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;

const char kOut[] = "out";
const char kSample[] = MARROWGATE_SAMPLES "/arpeggio.mediastream_s";
const char kLostConsole[] = "marrowgate-extract: standard output was lost; messages are missing\n";

// Two streams, after their first 13 pages each, interleaved: pages of
// 60,000 bytes and of 300 bytes. Over 8 MB, so that it is read ahead on a
// second thread, in more reads than the dynamic loader makes on the first,
// and written on others.
std::string largeContainer() {
  constexpr uint32_t kPages = 13 + 140;
  ContainerBuilder container;
  container.pages(0x10, 0, 13, kPages).pages(0x18, 0, 13, kPages);
  for (uint32_t sequence = 13; sequence < kPages; ++sequence) {
    for (const auto& [streamId, bytes] : {std::pair<uint16_t, size_t>{0x10, 60000}, {0x18, 300}}) {
      Record record = streamPage(streamId, sequence, kPages);
      record.payload.assign(bytes, static_cast<char>(sequence));
      container.add(record);
    }
  }
  return container.bytes();
}

// The outputs of `container` among `outputs`, by name.
std::map<std::string, std::string> outputsOf(const std::map<std::string, std::string>& outputs,
                                             const std::string& container) {
  std::map<std::string, std::string> found;
  for (const auto& [name, bytes] : outputs) {
    if (outputNumber(name, container)) found[name] = bytes;
  }
  return found;
}

// The line of `printed` that begins with `start`; empty when none does.
std::string lineStartingWith(const std::string& printed, const std::string& start) {
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(start)) return line;
  }
  return "";
}

// The summary of a run on `containers` of which `failed` failed, in order,
// and `notStarted` were not begun.
std::string summary(size_t containers, const std::vector<std::string>& failed,
                    size_t notStarted = 0) {
  std::string line = std::to_string(containers) +
                     " containers: " + std::to_string(containers - failed.size() - notStarted) +
                     " extracted";
  if (!failed.empty()) {
    line += ", " + std::to_string(failed.size()) + " failed (";
    for (size_t i = 0; i < failed.size(); ++i) line += (i == 0 ? "" : ", ") + failed[i];
    line += ")";
  }
  if (notStarted > 0) line += ", " + std::to_string(notStarted) + " not started";
  return line;
}

// Checks a run on `containers` into out/ that exited with 1 after a fault
// in the parts `hit` of it (part 1 + i being containers[i]'s): every
// container it does not name as failed has exactly the `clean` run's
// outputs; every one it names had a call fail, and fails with one of
// `messages` about its input or one of its outputs; the summary says just
// that. Returns the message of each container named as failed.
std::map<std::string, std::string> expectFailuresOnlyWhereHit(
    const Outcome& clean, const Outcome& result, const std::vector<std::string>& containers,
    const std::set<size_t>& hit, const std::vector<std::string>& messages) {
  const std::set<std::string> aboutInput = {"error opening", "error reading"};
  const std::string& printed = result.process.standardOutput;
  EXPECT_EQ(result.process.standardError, "");
  std::map<std::string, std::string> failures;
  std::vector<std::string> failed;
  for (size_t part = 1; part <= containers.size(); ++part) {
    const std::string& container = containers[part - 1];
    const std::string line = lineStartingWith(printed, container + " failed: ");
    if (line.empty()) {
      EXPECT_EQ(outputsOf(result.outputs, container), outputsOf(clean.outputs, container))
          << container << " is not named as failed:\n"
          << printed;
      continue;
    }
    failed.push_back(container);
    EXPECT_TRUE(hit.contains(part)) << container << " failed, though none of its calls did\n"
                                    << printed;
    for (const std::string& message : messages) {
      const std::string start = container + " failed: " + message + " ";
      if (!line.starts_with(start)) continue;
      const std::string named = line.substr(start.size());
      if (aboutInput.contains(message)
              ? named.starts_with(container)
              : outputNumber(named.substr(0, named.find(':')), std::string(kOut) + "/" + container)
                    .has_value()) {
        failures[container] = message;
      }
    }
    EXPECT_TRUE(failures.contains(container)) << line;
  }
  EXPECT_FALSE(failed.empty()) << printed;
  const std::string count = summary(containers.size(), failed);
  EXPECT_EQ(lineStartingWith(result.process.standardOutput, count), count);
  return failures;
}

// Each system call that reads, opens, looks at, writes, cuts, locks or
// closes a file fails in turn, as strace injects an error into its Nth call,
// for every N a clean run on a large container and then a small one (into
// -d out) reaches. Every run ends as the clean run does (the failure was
// harmless), or with exit status 1: the console lost, the folder refused, or
// the container whose call failed named with its message, the other one
// extracted as in the clean run, the summary saying just that, and never
// a summary of every container extracted. Outputs are whole pages, the
// clean run's cut short, and nothing else is left.
TEST(ExtractFaultTest, EverySystemCallFailsInTurn) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own reads and writes are not the program's to answer for";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  const std::vector<std::string> containers = {"large.ms", "small.ms"};
  const std::string large = largeContainer();
  const std::string small = readFile(kSample);
  // An output that exists already is emptied with ftruncate; one the run
  // stopped before is left as it was.
  const std::string old = "old";
  const std::set<std::string> oldOutputs = {outputPath("large.ms", 1), outputPath("small.ms", 0)};
  auto prepare = [&](const Folder& folder) {
    writeFile(folder / containers[0], large);
    writeFile(folder / containers[1], small);
    fs::create_directory(folder / kOut);
    for (const std::string& name : oldOutputs) writeFile(folder / kOut + "/" + name, old);
  };
  auto run = [&](const Folder& folder, const std::vector<std::string>& wrapper) {
    RunOptions options;
    options.wrapper = wrapper;
    options.outputFolder = kOut;
    return runInFolder(folder, {MARROWGATE_EXTRACTOR, "-d", kOut, containers[0], containers[1]},
                       options);
  };
  Folder cleanFolder;
  prepare(cleanFolder);
  const std::string traced = cleanFolder / "trace";
  const Outcome clean =
      run(cleanFolder, tracingCalls(traced,
                                    "read,openat,newfstatat,write,clone3,close,ftruncate,"
                                    "fcntl,rt_sigaction"));
  const std::string trace = readFile(traced);

  struct Call {
    std::string name;
    std::string error;
    std::vector<std::string> messages;  // each comes up at least once
    std::vector<std::string> alsoAllowed = {};
  };
  const Call calls[] = {
      {"read", "EIO", {"error opening", "error reading"}},
      {"read", "EINTR", {}},
      {"openat", "EACCES", {"error opening", "error creating"}},
      // The output folder, the input and each output.
      {"newfstatat", "EIO", {"error creating", "error writing"}, {"error opening"}},
      {"write", "ENOSPC", {"error writing"}},
      {"write", "EINTR", {}},
      // A thread refused: the file is read, or written, on the run's own
      // thread, with the same outcome.
      {"clone3", "EAGAIN", {}},
      {"close", "EIO", {"error writing"}},
      {"ftruncate", "EIO", {"error creating"}},
      // The lock: held by another run, or not kept on this file system;
      // or the input's flags, which the C library asks for as it makes a
      // stream of the open input.
      {"fcntl", "EAGAIN", {"error creating"}, {"error opening"}},
      {"fcntl", "ENOLCK", {}, {"error opening"}},
  };

  ASSERT_EQ(clean.process.exitStatus, 0) << clean.process.standardOutput;
  ASSERT_EQ(lastLine(clean.process), summary(2, {}));
  // Part 1 of the run is the large container's, part 2 the small one's.
  const CallCounts counts = countCalls(
      trace, kMainBegins,
      {"\"Extracting " + containers[0] + "\\n\"", "\"Extracting " + containers[1] + "\\n\""});
  ASSERT_EQ(outputsOf(clean.outputs, containers[0]).size(), 2u);
  ASSERT_EQ(outputsOf(clean.outputs, containers[1]).size(), 2u);

  std::map<std::string, int> alone;  // runs in which one container failed, by container
  for (const Call& call : calls) {
    // How often each way to end came up.
    std::map<std::string, int> seen =
        injectIntoEachOwnCall(counts, call.name, call.error, [&](int n) {
          Folder folder;
          prepare(folder);
          const Outcome result = run(folder, injectingFault(call.name, call.error, n));
          const ProcessResult& process = result.process;
          EXPECT_EQ(folder.names(), (std::set<std::string>{containers[0], containers[1], kOut}));
          Outcome written = result;
          for (const std::string& name : oldOutputs) {
            if (written.outputs[name] == old) written.outputs.erase(name);
          }
          expectWholePages(written.outputs);
          expectPrefixes(clean, written);
          if (process.exitStatus == 0) {
            EXPECT_EQ(process.standardOutput, clean.process.standardOutput);
            EXPECT_EQ(result.outputs, clean.outputs);
            EXPECT_EQ(process.standardError, "");
            return std::string("harmless");
          }
          EXPECT_EQ(process.exitStatus, 1);
          EXPECT_EQ(lineStartingWith(process.standardOutput, summary(2, {})), "")
              << process.standardOutput;
          if (process.standardError == kLostConsole) {
            // Only messages were lost: the outputs are the clean run's,
            // unless the writing thread's write of the same number failed
            // too, cutting its output short (at a page, as checked above).
            EXPECT_EQ(call.name, "write");
            if (counts.threadsReaching(call.name, n) == 1) {
              EXPECT_EQ(result.outputs, clean.outputs);
            }
            return std::string("console lost");
          }
          const std::set<size_t> hit = counts.partsOf(call.name, n);
          if (process.standardError == "marrowgate-extract: no folder out\n") {
            // The output folder, looked at before anything else.
            EXPECT_TRUE(hit.contains(0));
            EXPECT_EQ(process.standardOutput, "");
            EXPECT_TRUE(written.outputs.empty());
            return std::string("no folder");
          }
          std::vector<std::string> allowed = call.messages;
          allowed.insert(allowed.end(), call.alsoAllowed.begin(), call.alsoAllowed.end());
          const std::map<std::string, std::string> failed =
              expectFailuresOnlyWhereHit(clean, result, containers, hit, allowed);
          if (failed.size() == 1) ++alone[failed.begin()->first];
          return failed.empty() ? std::string("no failure named") : failed.begin()->second;
        });
    if (HasFailure()) return;
    // Each kind of failure shows up at least once.
    for (const std::string& message : call.messages) {
      EXPECT_GT(seen[message], 0) << call.name << " " << message;
    }
    if (call.messages.empty() && call.alsoAllowed.empty()) {
      EXPECT_EQ(seen["harmless"], counts.last(call.name) - counts.firstOwn(call.name) + 1)
          << call.name;
    }
  }
  // A failure in either container leaves the other one extracted.
  for (const std::string& container : containers) EXPECT_GT(alone[container], 0) << container;
}

// The outputs marrowgate writes from the sample, as extracted from a
// container named `container`: its Vorbis stream, then its Opus stream.
std::map<std::string, std::string> sampleOutputs(const std::string& container) {
  return {{outputPath(container, 0), readFile(MARROWGATE_SAMPLES "/arpeggio-vorbis.ogg")},
          {outputPath(container, 1), readFile(MARROWGATE_SAMPLES "/arpeggio-opus.ogg")}};
}

// Waits up to 10 seconds until some process holds a lock on `path`.
bool awaitLocked(const std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int file = open(path.c_str(), O_RDONLY);
    if (file >= 0) {
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      const bool locked = fcntl(file, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
      close(file);
      if (locked) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Standard error waits as standard output does: a pipe there set not to
// wait, full when the program writes, gets the whole message once it has
// room, for a wrong command line and for "standard output was lost".
TEST(ExtractFaultTest, StandardErrorWaitsForRoom) {
  const struct {
    const char* name;
    std::vector<std::string> command;
    std::string start;  // of standard error
    std::string end;
    std::string standardOutput = "/dev/null";
    int exitStatus = 1;
  } cases[] = {
      {"an unknown option",
       {MARROWGATE_EXTRACTOR, "--no-such-option", "in.mediastream_s"},
       "marrowgate-extract: ",
       "\n(marrowgate-extract --help lists the options)\n",
       "/dev/null",
       2},
      {"the lost standard output",
       {MARROWGATE_EXTRACTOR, "in.mediastream_s"},
       kLostConsole,
       kLostConsole,
       "/dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    fs::copy_file(kSample, folder / "in.mediastream_s");
    const ProcessResult result = runWithFullErrorPipe(folder, c.command, c.standardOutput);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_TRUE(result.standardError.starts_with(c.start)) << result.standardError;
    EXPECT_TRUE(result.standardError.ends_with(c.end)) << result.standardError;
  }
}

// An output that a marrowgate run holds (its input a FIFO of the same
// name as a container's, the run waiting for more of it): that container
// fails with "error creating", touching nothing of the file, and the
// containers before and after it are extracted; the marrowgate run then
// ends as it would have alone.
TEST(ExtractFaultTest, OutputLockedByAnotherRun) {
  const std::string sample = readFile(kSample);
  Folder folder;
  fs::create_directory(folder / kOut);
  for (const std::string container : {"a.ms", "b.ms", "c.ms"}) {
    writeFile(folder / container, sample);
  }
  // Pages large enough that the first 30 fill the block marrowgate waits
  // for on a FIFO.
  constexpr uint32_t kPages = 35;
  ContainerBuilder first;
  ContainerBuilder rest;
  for (uint32_t sequence = 0; sequence < kPages; ++sequence) {
    Record record = streamPage(0x10, sequence, kPages);
    record.payload.assign(40000, static_cast<char>(sequence));
    (sequence < 30 ? first : rest).add(record);
  }
  const std::string held = outputPath(std::string(kOut) + "/b.ms", 0);
  FedRun other(folder, std::string(kOut) + "/b.ms", {MARROWGATE_BINARY}, "-n 1024");
  ASSERT_TRUE(other.feed(first.bytes()));
  ASSERT_TRUE(other.awaitOutput("Writing Ogg to " + held + "\n")) << other.printed();
  ASSERT_TRUE(awaitLocked(folder / held));
  other.waitUntilTaken();
  const std::string before = readFile(folder / held);

  RunOptions options;
  options.outputFolder = kOut;
  options.notOutputs = {"b.ms"};  // the FIFO
  const Outcome result =
      runInFolder(folder, {MARROWGATE_EXTRACTOR, "-d", kOut, "a.ms", "b.ms", "c.ms"}, options);
  EXPECT_EQ(result.process.exitStatus, 1);
  EXPECT_EQ(result.process.standardError, "");
  const std::string& printed = result.process.standardOutput;
  EXPECT_TRUE(printed.find("Writing Ogg to " + held + "\nb.ms failed: error creating " + held +
                           "\nExtracting c.ms\n") != std::string::npos)
      << printed;
  EXPECT_TRUE(result.process.standardOutput.ends_with(
      summary(3, {"b.ms"}) + "\nb.ms failed: error creating " + held + "\n"));
  EXPECT_EQ(readFile(folder / held), before);
  for (const std::string container : {"a.ms", "c.ms"}) {
    EXPECT_EQ(outputsOf(result.outputs, container), sampleOutputs(container)) << container;
  }

  ASSERT_TRUE(other.feed(rest.bytes()));
  const int status = other.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << other.printed();
  const ParsedOgg ogg = parseOgg(readFile(folder / held));
  EXPECT_TRUE(ogg.ok) << ogg.error;
  EXPECT_EQ(ogg.pages.size(), kPages);
  expectOnly(folder, {"a.ms", "b.ms", "c.ms", kOut});
}

// SIGINT, SIGTERM and SIGHUP while the second of three containers is read
// (a FIFO, fed in part): the run stops without waiting for more, every page
// fed so far is written out whole, the third container is not begun, the
// last lines say so, and the run ends by the signal, as a shell loop around
// it expects.
TEST(ExtractFaultTest, SignalStopsTheRunWithEveryAcceptedPage) {
  constexpr uint32_t kPages = 40;
  ContainerBuilder fed;  // 13 pages of each stream, then 7 more of each, interleaved
  fed.pages(0x10, 0, 13, kPages).pages(0x18, 0, 13, kPages);
  for (uint32_t sequence = 13; sequence < 20; ++sequence) {
    fed.pages(0x10, sequence, sequence + 1, kPages).pages(0x18, sequence, sequence + 1, kPages);
  }
  const std::string sample = readFile(kSample);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Folder folder;
    fs::create_directory(folder / kOut);
    writeFile(folder / "first.ms", sample);
    writeFile(folder / "third.ms", sample);
    FedRun run(folder, "second.ms", {MARROWGATE_EXTRACTOR, "-d", kOut, "first.ms"}, "-n 1024",
               {"third.ms"});
    ASSERT_TRUE(run.feed(fed.bytes()));
    run.waitUntilTaken();
    run.signal(signal);
    const int status = run.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(run.printed().ends_with("\n" + summary(3, {"second.ms"}, 1) +
                                        "\nsecond.ms failed: Interrupted\n"))
        << run.printed();
    EXPECT_EQ(lineStartingWith(run.printed(), "second.ms failed: "),
              "second.ms failed: Interrupted")
        << run.printed();
    EXPECT_EQ(lineStartingWith(run.printed(), "Extracting third.ms"), "") << run.printed();

    expectOnly(folder, {"first.ms", "second.ms", "third.ms", kOut});
    const std::map<std::string, std::string> firstOutputs = sampleOutputs("first.ms");
    for (const auto& [name, bytes] : firstOutputs) {
      EXPECT_EQ(readFile(folder / kOut + "/" + name), bytes) << name;
    }
    EXPECT_EQ(folder.names(kOut),
              (std::set<std::string>{outputPath("first.ms", 0), outputPath("first.ms", 1),
                                     outputPath("second.ms", 0), outputPath("second.ms", 1)}));
    for (const std::string& name : {outputPath("second.ms", 0), outputPath("second.ms", 1)}) {
      const ParsedOgg ogg = parseOgg(readFile(folder / kOut + "/" + name));
      EXPECT_TRUE(ogg.ok) << name << ": " << ogg.error;
      EXPECT_EQ(ogg.pages.size(), 20u) << name;
    }
  }
}

// The number of the last call of `call` in the strace output `trace`,
// counted in the thread that made it, as strace's injection counts.
int lastCallNumber(const std::string& trace, const std::string& call) {
  std::map<std::string, int> calls;  // by thread
  int last = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const size_t thread = line.find(' ');
    const size_t name = line.find_first_not_of(' ', thread);
    if (name == std::string::npos || line.compare(name, call.size() + 1, call + "(") != 0) continue;
    last = ++calls[line.substr(0, thread)];
  }
  return last;
}

// What every program of the signal tests is run on: the sample, and its
// two streams as Ogg files, the inputs of pack.
void writeSampleAndStreams(const Folder& folder) {
  fs::copy_file(kSample, folder / "in.ms");
  fs::copy_file(MARROWGATE_SAMPLES "/arpeggio-vorbis.ogg", folder / "vorbis.ogg");
  fs::copy_file(MARROWGATE_SAMPLES "/arpeggio-opus.ogg", folder / "opus.ogg");
}

const std::set<std::string> kSampleAndStreams = {"in.ms", "vorbis.ogg", "opus.ogg"};
const char kPacked[] = "out.mediastream_s";
const std::vector<std::string> kPackCommand = {MARROWGATE_PACKER, "-o", kPacked, "vorbis.ogg",
                                               "opus.ogg"};

// A run of `command` in a fresh folder holding the sample and its streams,
// under `wrapper`.
Outcome runOnSample(const std::vector<std::string>& command,
                    const std::vector<std::string>& wrapper = {}) {
  Folder folder;
  writeSampleAndStreams(folder);
  RunOptions options;
  options.wrapper = wrapper;
  options.notOutputs = kSampleAndStreams;
  return runInFolder(folder, command, options);
}

// SIGTERM as each program has told its result: as marrowgate writes
// "Done!", as marrowgate-extract writes its summary, as marrowgate-pack
// renames the container to OUT and as it writes the last line after. The
// result stands: the run ends with exit status 0, every line and output
// the clean run's; pack, asked to stop as it put OUT in place, says so.
TEST(ExtractFaultTest, SignalOnceTheResultIsToldLeavesItStanding) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own calls are not the program's to answer for";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  const struct {
    const char* name;
    std::vector<std::string> command;
    std::string call;  // the last of which the signal comes with
    std::string standardError;
  } cases[] = {
      {"marrowgate at Done!", {MARROWGATE_BINARY, "in.ms"}, "write", ""},
      {"marrowgate-extract at its summary", {MARROWGATE_EXTRACTOR, "in.ms"}, "write", ""},
      {"marrowgate-pack at the rename", kPackCommand, "rename",
       std::string("marrowgate-pack: interrupted after ") + kPacked + " was written\n"},
      {"marrowgate-pack at its last line", kPackCommand, "write", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Folder traces;
    const std::string trace = traces / "trace";
    const Outcome clean = runOnSample(c.command, tracingCalls(trace, c.call));
    ASSERT_EQ(clean.process.exitStatus, 0) << clean.process.standardError;
    const int last = lastCallNumber(readFile(trace), c.call);
    ASSERT_GT(last, 0);
    const Outcome signalled = runOnSample(c.command, signallingCall(c.call, last, "SIGTERM"));
    EXPECT_EQ(signalled.process.exitStatus, 0);
    EXPECT_EQ(signalled.process.standardError, c.standardError);
    if (c.standardError.empty()) {
      EXPECT_EQ(signalled.process.standardOutput, clean.process.standardOutput);
    }
    EXPECT_TRUE(signalled.outputs == clean.outputs) << "the outputs are not the clean run's";
  }
}

// A pipe that nobody reads, full, to be a program's standard output: set
// not to wait (`waits` false), or waiting. Its read end goes to `readEnd`.
int fullPipe(bool waits, int* readEnd) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(ends[1], block.data(), block.size()) > 0) {
  }
  while (write(ends[1], "x", 1) > 0) {
  }
  if (waits) fcntl(ends[1], F_SETFL, 0);
  *readEnd = ends[0];
  return ends[1];
}

// SIGTERM while a program waits to write on a full pipe that nobody reads,
// one that waits and one set not to: the wait ends at once, the console
// counts as lost, and the run ends as any stopped run does (marrowgate and
// marrowgate-extract by the signal, after their banner or first line;
// pack, whose container is in place by then, with exit status 1 and the
// container whole).
TEST(ExtractFaultTest, StopEndsAWaitForAFullConsole) {
  const Outcome packed = runOnSample(kPackCommand);
  ASSERT_EQ(packed.process.exitStatus, 0) << packed.process.standardError;
  const struct {
    const char* name;
    std::vector<std::string> command;
    bool packs;  // ends with exit status 1, OUT written
    std::string standardError;
  } cases[] = {
      {"marrowgate",
       {MARROWGATE_BINARY, "in.ms"},
       false,
       "marrowgate: standard output was lost; messages are missing\n"},
      {"marrowgate-extract", {MARROWGATE_EXTRACTOR, "in.ms"}, false, kLostConsole},
      {"marrowgate-pack", kPackCommand, true,
       std::string("marrowgate-pack: standard output was lost: ") + kPacked +
           " was written, but the lines saying what went into it are missing\n"},
  };
  for (const auto& c : cases) {
    for (bool waits : {true, false}) {
      SCOPED_TRACE(std::string(c.name) +
                   (waits ? " on a pipe that waits" : " on a pipe set not to wait"));
      Folder folder;
      writeSampleAndStreams(folder);
      int readEnd = -1;
      const int console = fullPipe(waits, &readEnd);
      ASSERT_GE(console, 0);
      SignalledRun run(folder, c.command, console);
      close(console);
      const int program = run.program(c.command[0]);
      ASSERT_GT(program, 0);
      if (c.packs) {
        EXPECT_TRUE(waitFor([&] { return fs::exists(folder / kPacked); }));
      }
      EXPECT_TRUE(waitUntilAsleep(program));
      kill(program, SIGTERM);
      const bool ended = endsWithin(run.launcher(), 10);
      EXPECT_TRUE(ended) << "still waiting 10 s after SIGTERM";
      if (!ended) kill(program, SIGKILL);
      const int status = run.finish();
      close(readEnd);
      if (c.packs) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_TRUE(readFile(folder / kPacked) == packed.outputs.at(kPacked))
            << kPacked << " is not the container a clean run writes";
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
      }
      EXPECT_EQ(run.errors(), c.standardError);
    }
  }
}

// What a pipe `readEnd` holds, read to its end.
std::string drain(int readEnd) {
  std::string bytes;
  char chunk[4096];
  for (ssize_t got; (got = read(readEnd, chunk, sizeof(chunk))) > 0;) {
    bytes.append(chunk, static_cast<size_t>(got));
  }
  close(readEnd);
  return bytes;
}

// SIGTERM while marrowgate or marrowgate-extract waits on a FIFO as its
// input: before any writer has opened it, and (strace holding the program
// two seconds after its first read returned, the signal coming in that
// time) between a read and the wait for the next, where a signal handled
// just before the wait begins is easily missed. Either way the wait ends
// at once, the run says "Interrupted" and ends by the signal.
TEST(ExtractFaultTest, StopEndsAWaitForAFifo) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own calls would be held up too";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  const struct {
    const char* name;
    std::vector<std::string> command;  // the input follows
    std::string interrupted;           // the line that says so
  } programs[] = {
      {"marrowgate", {MARROWGATE_BINARY}, "Interrupted"},
      {"marrowgate-extract", {MARROWGATE_EXTRACTOR}, "in.ms failed: Interrupted"},
  };
  // Half of two streams' pages: the reads of the rest would wait.
  ContainerBuilder fed;
  fed.pages(0x10, 0, 20, 40).pages(0x18, 0, 20, 40);
  for (const auto& p : programs) {
    {
      SCOPED_TRACE(std::string(p.name) + " before the FIFO is opened");
      Folder folder;
      ASSERT_EQ(mkfifo((folder / "in.ms").c_str(), 0600), 0);
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      std::vector<std::string> command = p.command;
      command.push_back("in.ms");
      SignalledRun run(folder, command, ends[1]);
      close(ends[1]);
      const int program = run.program(command[0]);
      ASSERT_GT(program, 0);
      EXPECT_TRUE(waitUntilAsleep(program));
      kill(program, SIGTERM);
      const bool ended = endsWithin(run.launcher(), 10);
      EXPECT_TRUE(ended) << "still waiting 10 s after SIGTERM";
      if (!ended) kill(program, SIGKILL);
      const int status = run.finish();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
      const std::string printed = drain(ends[0]);
      EXPECT_EQ(lineStartingWith(printed, p.interrupted), p.interrupted) << printed;
      EXPECT_EQ(run.errors(), "");
      expectOnly(folder, {"in.ms"});
    }
    {
      SCOPED_TRACE(std::string(p.name) + " between two reads of the FIFO");
      // The first read the program's own code makes is the input's.
      const Folder traces;
      const std::string trace = traces / "trace";
      std::vector<std::string> command = p.command;
      command.push_back("in.ms");
      ASSERT_EQ(runOnSample(command, tracingCalls(trace, "read,rt_sigaction")).process.exitStatus,
                0);
      const int firstRead = countCalls(readFile(trace), kMainBegins).firstOwn("read");
      Folder folder;
      command = delayingReturn("read", firstRead, 2000000);
      command.insert(command.end(), p.command.begin(), p.command.end());
      FedRun run(folder, "in.ms", command, "-n 1024");
      ASSERT_TRUE(run.feed(fed.bytes()));
      const int program = childRunning(run.pid(), p.command[0]);
      ASSERT_GT(program, 0);
      EXPECT_TRUE(waitUntilHeldIn(program, SYS_read));
      kill(program, SIGTERM);
      // Standing in for the hold's end, after which a missed signal would
      // leave the program waiting for the writer.
      const bool ended = endsWithin(run.pid(), 10);
      EXPECT_TRUE(ended) << "still waiting 10 s after SIGTERM";
      const int status = run.finish();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
      EXPECT_EQ(lineStartingWith(run.printed(), p.interrupted), p.interrupted) << run.printed();
    }
  }
}

// An open or a look at a file (openat, newfstatat: stat, fstat and lstat
// alike) cut short by a signal that asks nothing of the run, as strace
// makes each of them fail with EINTR in turn: the call is made again, and
// every run ends exactly as the clean run does, in each program.
TEST(ExtractFaultTest, OpenAndStatCutShortAreMadeAgain) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own calls are not the program's to answer for";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  const std::vector<std::string> commands[] = {
      {MARROWGATE_BINARY, "in.ms"},
      {MARROWGATE_EXTRACTOR, "-d", ".", "in.ms"},
      kPackCommand,
  };
  for (const std::vector<std::string>& command : commands) {
    const Folder traces;
    const std::string trace = traces / "trace";
    const Outcome clean =
        runOnSample(command, tracingCalls(trace, "openat,newfstatat,rt_sigaction"));
    ASSERT_EQ(clean.process.exitStatus, 0) << clean.process.standardError;
    const CallCounts counts = countCalls(readFile(trace), kMainBegins);
    for (const std::string call : {"openat", "newfstatat"}) {
      SCOPED_TRACE(command[0] + " " + call);
      injectIntoEachOwnCall(counts, call, "EINTR", [&](int n) {
        const Outcome result = runOnSample(command, injectingFault(call, "EINTR", n));
        EXPECT_EQ(result.process.exitStatus, 0);
        EXPECT_EQ(result.process.standardOutput, clean.process.standardOutput);
        EXPECT_EQ(result.process.standardError, "");
        EXPECT_TRUE(result.outputs == clean.outputs) << "the outputs are not the clean run's";
        return std::string("harmless");
      });
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace marrowgate::test
