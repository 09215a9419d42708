// marrowgate-pack and marrowgate-info in failing surroundings, run as real
// processes: what stands at OUT, names as long as the file system takes,
// signals, limits on file size and memory, and every system call failing
// in turn. Whatever happens pack ends with exit status 0 or 1 and info
// with 0, 1 or 2, never by an abort; a failure is one line on standard
// error; OUT is either as it was or the whole new container; and no
// temporary file is left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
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

const char kOutput[] = "out.mediastream_s";
const char kOld[] = "the old OUT";

// An Opus stream of serial `serial` made with libogg: its two headers, then
// `audio` packets of 20 ms (as their first byte says) of `packetBytes`
// bytes each, one page each.
std::string opusStream(uint32_t serial, size_t audio, size_t packetBytes) {
  std::vector<OggPacket> packets{
      {std::string("OpusHead\x01\x01\x00\x00\x80\xBB\x00\x00\x00\x00\x00", 19), 0},
      {std::string("OpusTags\x04\x00\x00\x00test\x00\x00\x00\x00", 20), 0}};
  for (size_t i = 0; i < audio; ++i) {
    packets.push_back({"\xF8" + std::string(packetBytes - 1, static_cast<char>(i * 7 + serial)),
                       static_cast<int64_t>(960 * (i + 1))});
  }
  return writeOggPages(static_cast<int>(serial), packets);
}

// `streams` short Opus streams chained in one file.
std::string manyStreams(size_t streams) {
  std::string bytes;
  for (size_t i = 0; i < streams; ++i) bytes += opusStream(static_cast<uint32_t>(i + 1), 13, 4);
  return bytes;
}

// `command` run in `folder` under the shell's `ulimit` `limits` (such as
// "-f 100"), when given.
ProcessResult runLimited(const Folder& folder, const std::vector<std::string>& command,
                         const std::string& limits = "") {
  RunOptions options;
  options.limits = limits;
  return runInFolder(folder, command, options).process;
}

// Expects the file at `path` to hold `expected`, saying only how long each
// is when it does not: a container is too long to print.
void expectContent(const std::string& path, const std::string& expected) {
  const std::string actual = readFile(path);
  EXPECT_TRUE(actual == expected) << path << ": " << actual.size() << " bytes, expected "
                                  << expected.size();
}

// Expects `result` to be a refusal of marrowgate-pack: exit status 1 and
// one line on standard error, starting with `start`.
void expectOneLine(const ProcessResult& result, const std::string& start) {
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError.rfind(start, 0), 0u) << result.standardError;
  EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
      << result.standardError;
  EXPECT_TRUE(result.standardError.ends_with("\n")) << result.standardError;
}

// The container marrowgate-pack makes of `input` (the bytes of an Ogg file).
std::string cleanContainer(const std::string& input) {
  Folder folder;
  writeFile(folder / "in.opus", input);
  const ProcessResult result =
      runProcess({MARROWGATE_PACKER, "-o", kOutput, "in.opus"}, folder.path().string());
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  return readFile(folder / kOutput);
}

// Anything but a regular file at OUT is refused before anything is read,
// with one line, and stays as it was: a device (as root), a FIFO,
// a symbolic link (its target untouched, even when it is a regular file), a
// link to nothing, a directory. A regular file is replaced.
TEST(ToolkitFaultTest, OnlyARegularFileAtOutIsReplaced) {
  const std::string input = opusStream(5, 20, 30);
  const std::string container = cleanContainer(input);
  struct Case {
    std::string name;
    std::function<void(const Folder&)> prepare;
    std::string refusal;                          // empty when the run must succeed
    fs::file_type kind = fs::file_type::regular;  // what stays at OUT
  };
  const std::vector<Case> cases = {
      // The device of /dev/null under a name of the test's own: a pack that
      // replaced it must not take the system's /dev/null with it.
      {"a character device",
       [](const Folder& folder) {
         mknod((folder / kOutput).c_str(), S_IFCHR | 0666, makedev(1, 3));
       },
       std::string(kOutput) + " is a device; only a regular file is replaced",
       fs::file_type::character},
      {"a FIFO", [](const Folder& folder) { mkfifo((folder / kOutput).c_str(), 0644); },
       std::string(kOutput) + " is a FIFO; only a regular file is replaced", fs::file_type::fifo},
      {"a symbolic link to a regular file",
       [](const Folder& folder) {
         writeFile(folder / "target", kOld);
         fs::create_symlink("target", folder / kOutput);
       },
       std::string(kOutput) + " is a symbolic link; only a regular file is replaced",
       fs::file_type::symlink},
      {"a symbolic link to nothing",
       [](const Folder& folder) { fs::create_symlink("missing", folder / kOutput); },
       std::string(kOutput) + " is a symbolic link; only a regular file is replaced",
       fs::file_type::symlink},
      {"a directory",
       [](const Folder& folder) {
         fs::create_directory(folder / kOutput);
         writeFile(folder / kOutput + "/inside", kOld);
       },
       std::string(kOutput) + " is a directory; only a regular file is replaced",
       fs::file_type::directory},
      {"a regular file", [](const Folder& folder) { writeFile(folder / kOutput, kOld); }, "",
       fs::file_type::regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kind == fs::file_type::character && geteuid() != 0) {
      // Only root may make a device, or replace one.
      continue;
    }
    Folder folder;
    writeFile(folder / "in.opus", input);
    c.prepare(folder);
    const std::set<std::string> before = folder.names();
    const ProcessResult result =
        runProcess({MARROWGATE_PACKER, "-o", kOutput, "in.opus"}, folder.path().string());
    const fs::path output = folder.path() / kOutput;
    EXPECT_EQ(fs::symlink_status(output).type(), c.kind);
    EXPECT_EQ(folder.names(), before) << "no file left behind, none removed";
    if (c.refusal.empty()) {
      EXPECT_EQ(result.exitStatus, 0) << result.standardError;
      EXPECT_EQ(result.standardError, "");
      expectContent(output.string(), container);
      continue;
    }
    expectOneLine(result, "marrowgate-pack: " + c.refusal);
    if (fs::exists(folder / "target")) {
      expectContent(folder / "target", kOld);
    }
    if (c.kind == fs::file_type::directory) {
      expectContent(folder / kOutput + "/inside", kOld);
    }
  }
}

// An OUT whose name is as long as the file system takes, or nearly, leaves
// no room for a suffix: the container is still written, under a short
// temporary name beside it, and nothing else is left.
TEST(ToolkitFaultTest, OutputNamesAsLongAsTheFileSystemTakes) {
  const std::string input = opusStream(5, 20, 30);
  const std::string container = cleanContainer(input);
  for (size_t length : {248u, 249u, 250u, 255u}) {
    SCOPED_TRACE(length);
    for (bool existing : {false, true}) {
      Folder folder;
      writeFile(folder / "in.opus", input);
      const std::string name(length, 'o');
      if (existing) writeFile(folder / name, kOld);
      const ProcessResult result =
          runProcess({MARROWGATE_PACKER, "-o", name, "in.opus"}, folder.path().string());
      EXPECT_EQ(result.exitStatus, 0) << result.standardError;
      EXPECT_EQ(result.standardError, "");
      expectContent(folder / name, container);
      EXPECT_EQ(folder.names(), (std::set<std::string>{"in.opus", name}));
    }
  }
}

// An OUT name longer than the file system takes is refused before any input
// is read (the missing one here would be refused otherwise), naming OUT,
// not a temporary file, and nothing is written.
TEST(ToolkitFaultTest, OutputNameTooLongIsRefusedBeforeReading) {
  for (size_t length : {256u, 300u}) {
    SCOPED_TRACE(length);
    Folder folder;
    const std::string name(length, 'o');
    const ProcessResult result =
        runProcess({MARROWGATE_PACKER, "-o", name, "missing.opus"}, folder.path().string());
    expectOneLine(result, "marrowgate-pack: cannot create " + name + ": File name too long");
    EXPECT_EQ(folder.names(), std::set<std::string>{});
  }
}

// A replaced OUT keeps who may read, write and run it, whatever the mask
// of new files says.
TEST(ToolkitFaultTest, ReplacedOutputKeepsItsPermissions) {
  const std::string input = opusStream(5, 20, 30);
  const std::string container = cleanContainer(input);
  for (const mode_t mode : {0640, 0600, 0604, 0755}) {
    SCOPED_TRACE(mode);
    Folder folder;
    writeFile(folder / "in.opus", input);
    writeFile(folder / kOutput, kOld);
    ASSERT_EQ(chmod((folder / kOutput).c_str(), mode), 0);
    const ProcessResult result =
        runProcess({MARROWGATE_PACKER, "-o", kOutput, "in.opus"}, folder.path().string());
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    expectContent(folder / kOutput, container);
    struct stat status;
    ASSERT_EQ(stat((folder / kOutput).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
  }
}

// Standard error waits as standard output does: a pipe there set not to
// wait, full when the program writes, gets the whole message once it has
// room, for pack's and info's refusals and usage lines and marrowgate's
// "standard output was lost".
TEST(ToolkitFaultTest, StandardErrorWaitsForRoom) {
  const struct {
    const char* name;
    std::vector<std::string> command;
    std::string standardError;
    int exitStatus;
    std::string standardOutput = "/dev/null";
  } cases[] = {
      {"pack's refusal",
       {MARROWGATE_PACKER, "-o", kOutput, "missing.opus"},
       "marrowgate-pack: missing.opus: cannot open: No such file or directory\n",
       1},
      {"pack's usage",
       {MARROWGATE_PACKER},
       "marrowgate-pack: no output was given (-o out.mediastream_s)\n"
       "usage: marrowgate-pack [--interleave] [--keep-granules] [--codec vorbis|opus] [-q] -o "
       "out.mediastream_s in.ogg|in.wav...\n"
       "       marrowgate-pack --like reference.mediastream_s [--keep-granules] "
       "[--convert|--as-is] [-q] -o out.mediastream_s in.ogg|in.wav...\n"
       "       marrowgate-pack --like reference.mediastream_s [--keep-granules] "
       "[--convert|--as-is] [-q] -o out.mediastream_s --replace N=in.ogg|in.wav...\n"
       "(marrowgate-pack --help lists the options)\n",
       2},
      {"info's refusal",
       {MARROWGATE_INFO, "missing.ms"},
       "marrowgate-info: cannot read missing.ms\n",
       2},
      {"info's usage",
       {MARROWGATE_INFO},
       "marrowgate-info: no container was given\n"
       "usage: marrowgate-info [--json] [--granules] in.mediastream_s...\n"
       "(marrowgate-info --help lists the options)\n",
       2},
      {"marrowgate's lost standard output",
       {MARROWGATE_BINARY, "in.mediastream_s"},
       "marrowgate: standard output was lost; messages are missing\n",
       1,
       "/dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    fs::copy_file(std::string(MARROWGATE_SAMPLES) + "/arpeggio.mediastream_s",
                  folder / "in.mediastream_s");
    const ProcessResult result = runWithFullErrorPipe(folder, c.command, c.standardOutput);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.standardError, c.standardError);
  }
}

// How often a clean run of pack on `input` makes each of `calls`
// (comma-separated, as strace takes them), counted from where its own code
// begins.
CallCounts tracedCalls(const std::string& input, const std::string& calls,
                       const std::vector<std::string>& arguments = {"-o", kOutput, "in.opus"},
                       const std::string& reference = "",
                       const std::string& inputName = "in.opus") {
  Folder folder;
  writeFile(folder / inputName, input);
  writeFile(folder / kOutput, kOld);
  if (!reference.empty()) writeFile(folder / "ref.mediastream_s", reference);
  const std::string traced = folder / "../" + folder.path().filename().string() + ".trace";
  std::vector<std::string> command = tracingCalls(traced, "rt_sigaction," + calls);
  command.push_back(MARROWGATE_PACKER);
  command.insert(command.end(), arguments.begin(), arguments.end());
  const ProcessResult clean = runProcess(command, folder.path().string());
  EXPECT_EQ(clean.exitStatus, 0) << clean.standardError;
  const CallCounts counts = countCalls(readFile(traced), kMainBegins);
  fs::remove(traced);
  return counts;
}

// What a clean run of pack with `arguments` writes, its input `inputName`
// holding `input` and ref.mediastream_s `reference`.
std::string cleanRun(const std::vector<std::string>& arguments, const std::string& reference,
                     const std::string& inputName, const std::string& input) {
  Folder folder;
  writeFile(folder / inputName, input);
  writeFile(folder / "ref.mediastream_s", reference);
  std::vector<std::string> command{MARROWGATE_PACKER};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const ProcessResult clean = runProcess(command, folder.path().string());
  EXPECT_EQ(clean.exitStatus, 0) << clean.standardError;
  return readFile(folder / kOutput);
}

// A WAV file of sox's: half a second of a rising tone, 16-bit stereo at
// 16 kHz, which a Vorbis slot of 22,050 Hz mono takes mixed and resampled.
std::string soxWav() {
  Folder folder;
  const ProcessResult made = runJudge(
      "sox", "sox",
      {"-n", "-r", "16000", "-c", "2", "-b", "16", "in.wav", "synth", "0.5", "sine", "300-900"},
      folder.path().string());
  EXPECT_EQ(made.exitStatus, 0) << made.standardError;
  return readFile(folder / "in.wav");
}

// SIGINT, SIGTERM and SIGHUP while pack reads its input, writes the
// container and puts it on disk (each held up by strace for two seconds,
// in which the signal comes): the temporary file is removed, OUT is left as
// it was, pack says so in one line and ends by the signal.
TEST(ToolkitFaultTest, SignalLeavesNoTemporaryFile) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own calls would be held up too";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  // About 1 MB: several reads of the input, many writes of the container.
  const std::string input = opusStream(5, 1000, 1000);
  struct Phase {
    std::string name;
    std::string call;  // the call held up
    long number;       // its system call number
    int when;          // which of its calls
  };
  // The loader's reads come before the program's: hold up its second own read.
  const CallCounts counts = tracedCalls(input, "read");
  const Phase phases[] = {
      {"reading", "read", SYS_read, counts.firstOwn("read") + 1},
      {"writing", "write", SYS_write, 20},
      {"putting on disk", "fsync", SYS_fsync, 1},
  };
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const Phase& phase : phases) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " while " + phase.name);
      Folder folder;
      writeFile(folder / "in.opus", input);
      writeFile(folder / kOutput, kOld);
      const std::set<std::string> before = folder.names();
      std::vector<std::string> command = delayingCall(phase.call, phase.when, 2000000);
      command.insert(command.end(), {MARROWGATE_PACKER, "-o", kOutput, "in.opus"});
      SignalledRun run(folder, command);
      const pid_t program = run.program(MARROWGATE_PACKER);
      ASSERT_GT(program, 0);
      EXPECT_TRUE(waitUntilHeldIn(program, phase.number));
      kill(program, signal);
      const int status = run.finish();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(run.errors(), "marrowgate-pack: interrupted\n");
      EXPECT_EQ(folder.names(), before);
      expectContent(folder / kOutput, kOld);
    }
  }
}

// SIGINT while pack reads the samples of a WAV file, which it encodes as it
// reads them, and SIGTERM once it has read a Vorbis stream it converts to
// Opus (each in a read held up by strace for two seconds, in which the
// signal comes): pack stops before it writes anything, says so in one line
// and ends by the signal; OUT and the reference are as they were.
TEST(ToolkitFaultTest, SignalStopsAConversion) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own calls would be held up too";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  const std::string sample = readFile(std::string(MARROWGATE_SAMPLES) + "/arpeggio.mediastream_s");
  const struct {
    const char* name;
    int signal;
    std::vector<std::string> arguments;
    std::string inputName;
    std::string input;
    int fromLast;  // the read held up: the input's last but this many
  } cases[] = {
      {"reading a WAV file's samples",
       SIGINT,
       {"--like", "ref.mediastream_s", "-o", kOutput, "--replace", "0=in.wav"},
       "in.wav",
       soxWav(),
       2},
      {"converting a Vorbis stream",
       SIGTERM,
       {"--like", "ref.mediastream_s", "-o", kOutput, "--convert", "--replace", "1=in.ogg"},
       "in.ogg",
       readFile(std::string(MARROWGATE_SAMPLES) + "/arpeggio-vorbis.ogg"),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference is read at offsets, and the container read back so too:
    // the input's reads are the run's last.
    const CallCounts counts = tracedCalls(c.input, "read", c.arguments, sample, c.inputName);
    Folder folder;
    writeFile(folder / c.inputName, c.input);
    writeFile(folder / "ref.mediastream_s", sample);
    writeFile(folder / kOutput, kOld);
    const std::set<std::string> before = folder.names();
    std::vector<std::string> command =
        delayingCall("read", counts.last("read") - c.fromLast, 2000000);
    command.push_back(MARROWGATE_PACKER);
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    SignalledRun run(folder, command);
    const pid_t program = run.program(MARROWGATE_PACKER);
    ASSERT_GT(program, 0);
    EXPECT_TRUE(waitUntilHeldIn(program, SYS_read));
    kill(program, c.signal);
    const int status = run.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(run.errors(), "marrowgate-pack: interrupted\n");
    EXPECT_EQ(folder.names(), before);
    expectContent(folder / kOutput, kOld);
    expectContent(folder / "ref.mediastream_s", sample);
  }
}

// Something other than a regular file that takes OUT's name while pack
// puts the container on disk (held up there by strace) is not replaced
// either: the check before the rename refuses it, and the temporary file
// is removed.
TEST(ToolkitFaultTest, OutputReplacedWhileWritingIsNotReplacedAgain) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own calls would be held up too";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  const std::string input = opusStream(5, 20, 30);
  Folder folder;
  writeFile(folder / "in.opus", input);
  writeFile(folder / kOutput, kOld);
  writeFile(folder / "target", kOld);
  const std::set<std::string> before = folder.names();
  std::vector<std::string> command = delayingCall("fsync", 1, 2000000);
  command.insert(command.end(), {MARROWGATE_PACKER, "-o", kOutput, "in.opus"});
  SignalledRun run(folder, command);
  const pid_t program = run.program(MARROWGATE_PACKER);
  ASSERT_GT(program, 0);
  const std::string inCall = std::to_string(SYS_fsync) + " ";
  EXPECT_TRUE(waitFor([&] {
    return readFile("/proc/" + std::to_string(program) + "/syscall").starts_with(inCall);
  }));
  fs::remove(folder / kOutput);
  fs::create_symlink("target", folder / kOutput);
  const int status = run.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(run.errors(), std::string("marrowgate-pack: ") + kOutput +
                              " is a symbolic link; only a regular file is replaced\n");
  EXPECT_EQ(folder.names(), before);
  EXPECT_EQ(fs::symlink_status(folder / kOutput).type(), fs::file_type::symlink);
  expectContent(folder / "target", kOld);
}

// Under a limit on file size, pack is not killed by SIGXFSZ: writing past
// it is an ordinary failure to write, one line, exit status 1, nothing left.
TEST(ToolkitFaultTest, FileSizeLimitIsAFailureToWrite) {
  const std::string input = opusStream(5, 400, 1000);  // about 400 KB
  Folder folder;
  writeFile(folder / "in.opus", input);
  writeFile(folder / kOutput, kOld);
  const std::set<std::string> before = folder.names();
  // sh counts 512-byte blocks: 100 KB.
  const ProcessResult result =
      runLimited(folder, {MARROWGATE_PACKER, "-o", kOutput, "in.opus"}, "-f 200");
  expectOneLine(result, std::string("marrowgate-pack: cannot write ") + kOutput + ": " +
                            std::strerror(EFBIG));
  EXPECT_EQ(folder.names(), before);
  expectContent(folder / kOutput, kOld);
}

// A name's control bytes are escaped in every line pack and info print, so
// that a refusal stays one line and reaches no terminal control.
TEST(ToolkitFaultTest, NamesCannotForgeLines) {
  Folder folder;
  const std::string name = "a\n\x1b[2Jb\x7f";
  const std::string printed = "a\\n\\x1b[2Jb\\x7f";
  const ProcessResult pack = runProcess({MARROWGATE_PACKER, "-o", kOutput, name}, folder.path());
  expectOneLine(pack, "marrowgate-pack: " + printed + ": cannot open: " + std::strerror(ENOENT));
  const ProcessResult info = runProcess({MARROWGATE_INFO, name}, folder.path());
  EXPECT_EQ(info.exitStatus, 2);
  EXPECT_EQ(info.standardError, "marrowgate-info: cannot read " + printed + "\n");
  EXPECT_EQ(folder.names(), std::set<std::string>{});
}

// Runs `written`, which says whether the program wrote its output under a
// limit of that many KiB on its address space, from 64 MiB down to 8 MiB in
// steps of 4 MiB; both endings must be seen. Then, from the largest limit too
// small up to the smallest that was enough, in steps of `fineStep` KiB, where
// memory runs out while the output is being written too.
void sweepMemoryLimit(const std::function<bool(int)>& written, int fineStep) {
  int enough = 0;
  int tooLittle = 0;
  // Under 12 MiB the dynamic loader cannot map pack's libraries (the
  // sound file, resampling and encoding ones among them): the program never
  // starts, which says nothing of how it meets a lack of memory.
  for (int kibibytes = 65536; kibibytes >= 12288 && !::testing::Test::HasFailure();
       kibibytes -= 4096) {
    if (written(kibibytes)) {
      enough = kibibytes;
    } else if (tooLittle == 0) {
      tooLittle = kibibytes;
    }
  }
  ASSERT_GT(enough, 0);
  ASSERT_GT(tooLittle, 0);
  for (int kibibytes = tooLittle + fineStep; kibibytes < enough && !::testing::Test::HasFailure();
       kibibytes += fineStep) {
    written(kibibytes);
  }
}

// Under limits on address space from ample to too small, pack of 4,095
// streams (as many as a container holds) either writes the whole container
// or says that memory ran out, exit status 1, nothing left; never an abort.
// Between the largest limit too small and the smallest that is enough, a
// finer sweep has memory run out while the container is being written too,
// with its temporary file there.
TEST(ToolkitFaultTest, PackWithLittleMemory) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "a binary built with AddressSanitizer cannot start under an address-space limit";
#endif
  const std::string input = manyStreams(4095);
  const std::string container = cleanContainer(input);
  std::map<std::string, int> endings;
  // Whether pack wrote the container under a limit of `kibibytes`.
  auto written = [&](int kibibytes) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kibibytes));
    Folder folder;
    writeFile(folder / "in.opus", input);
    writeFile(folder / kOutput, kOld);
    const std::set<std::string> before = folder.names();
    const ProcessResult result = runLimited(folder, {MARROWGATE_PACKER, "-o", kOutput, "in.opus"},
                                            "-v " + std::to_string(kibibytes));
    EXPECT_EQ(folder.names(), before);
    if (result.exitStatus == 0) {
      EXPECT_EQ(result.standardError, "");
      expectContent(folder / kOutput, container);
      ++endings["written"];
      return true;
    }
    expectOneLine(result, "marrowgate-pack: ");
    EXPECT_TRUE(result.standardError.ends_with("out of memory\n")) << result.standardError;
    expectContent(folder / kOutput, kOld);
    ++endings["out of memory"];
    return false;
  };
  sweepMemoryLimit(written, 64);
}

// marrowgate-pack --like under a shrinking limit on its address space, on a
// reference of 300 streams, one of them replaced: it either writes the
// container a run without the limit writes or says that memory ran out, exit
// status 1, nothing left and the reference as it was; never an abort.
TEST(ToolkitFaultTest, LikeWithLittleMemory) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "a binary built with AddressSanitizer cannot start under an address-space limit";
#endif
  constexpr size_t kStreams = 300;
  const std::string reference = cleanContainer(manyStreams(kStreams));
  // Of packets enough that the limits swept reach below what the run needs:
  // where each lies is held, not its bytes.
  const std::string replacement = opusStream(9999, 100000, 20);
  // The reference's streams as marrowgate gives them back, the first replaced.
  std::map<std::string, std::string> inputs;
  std::vector<std::string> command{MARROWGATE_PACKER, "--like", "ref.mediastream_s", "-o", kOutput};
  {
    Folder folder;
    writeFile(folder / "ref.mediastream_s", reference);
    ASSERT_EQ(runLimited(folder, {MARROWGATE_BINARY, "ref.mediastream_s"}).exitStatus, 0);
    for (size_t i = 0; i < kStreams; ++i) {
      const std::string name = outputPath("ref.mediastream_s", i);
      inputs[name] = i == 0 ? replacement : readFile(folder / name);
      command.push_back(name);
    }
  }
  auto prepare = [&](const Folder& folder) {
    writeFile(folder / "ref.mediastream_s", reference);
    for (const auto& [name, bytes] : inputs) writeFile(folder / name, bytes);
    writeFile(folder / kOutput, kOld);
  };
  std::string container;
  {
    Folder folder;
    prepare(folder);
    const ProcessResult clean = runLimited(folder, command);
    ASSERT_EQ(clean.exitStatus, 0) << clean.standardError;
    container = readFile(folder / kOutput);
    ASSERT_NE(container, reference);
  }
  // Whether pack wrote the container under a limit of `kibibytes`.
  auto written = [&](int kibibytes) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kibibytes));
    Folder folder;
    prepare(folder);
    const std::set<std::string> before = folder.names();
    const ProcessResult result = runLimited(folder, command, "-v " + std::to_string(kibibytes));
    EXPECT_EQ(folder.names(), before);
    expectContent(folder / "ref.mediastream_s", reference);
    if (result.exitStatus == 0) {
      EXPECT_EQ(result.standardError, "");
      expectContent(folder / kOutput, container);
      return true;
    }
    expectOneLine(result, "marrowgate-pack: ");
    EXPECT_TRUE(result.standardError.ends_with("out of memory\n")) << result.standardError;
    expectContent(folder / kOutput, kOld);
    return false;
  };
  sweepMemoryLimit(written, 128);
}

// Under limits on address space from ample to too small, info on a bank of
// 8,191 streams (as many as stream ids go) either gives the clean run's
// report or says that memory ran out, exit status 2 and nothing on
// standard output; never an abort, and never a report that marrowgate
// would run out of memory when it was info that did.
TEST(ToolkitFaultTest, InfoWithLittleMemory) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "a binary built with AddressSanitizer cannot start under an address-space limit";
#endif
  constexpr uint32_t kPages = 14;
  ContainerBuilder container;
  for (size_t stream = 1; stream <= 8191; ++stream) {
    for (uint32_t sequence = 0; sequence < kPages; ++sequence) {
      container.add(bankPage(stream, sequence, kPages));
    }
  }
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    std::vector<std::string> command{MARROWGATE_INFO, "in.mediastream_s"};
    if (json) command.insert(command.begin() + 1, "--json");
    Folder folder;
    writeFile(folder / "in.mediastream_s", container.bytes());
    const ProcessResult clean = runLimited(folder, command);
    ASSERT_EQ(clean.exitStatus, 0) << clean.standardError;
    // Whether info reported under a limit of `kibibytes`.
    auto reported = [&](int kibibytes) {
      SCOPED_TRACE("ulimit -v " + std::to_string(kibibytes));
      const ProcessResult result = runLimited(folder, command, "-v " + std::to_string(kibibytes));
      if (result.exitStatus == 0) {
        EXPECT_TRUE(result.standardOutput == clean.standardOutput)
            << result.standardOutput.size() << " bytes of report";
        EXPECT_EQ(result.standardError, "");
        return true;
      }
      EXPECT_EQ(result.exitStatus, 2);
      EXPECT_EQ(result.standardError, "marrowgate-info: out of memory\n");
      EXPECT_EQ(result.standardOutput.size(), 0u);
      return false;
    };
    int enough = 0;
    bool tooLittle = false;
    for (int kibibytes = 131072; kibibytes >= 8192 && !HasFailure(); kibibytes -= 8192) {
      if (reported(kibibytes)) {
        enough = kibibytes;
      } else {
        tooLittle = true;
      }
    }
    ASSERT_GT(enough, 0);
    ASSERT_TRUE(tooLittle);
    // Below that, memory runs out at every stage of the run, the report's
    // layout among them.
    for (int kibibytes = 8192 + 256; kibibytes < enough && !HasFailure(); kibibytes += 256) {
      reported(kibibytes);
    }
    EXPECT_EQ(folder.names(), std::set<std::string>{"in.mediastream_s"});
  }
}

// Each system call pack makes fails in turn, as strace injects an error
// into its Nth call, for every N a clean run reaches, plain and with --like,
// a WAV file and a stream of another format encoded among them: every run
// either ends as the clean run does (the failure was harmless) or with exit
// status 1 and one line; OUT is either as it was or the whole container,
// never anything between, and no temporary file is left.
TEST(ToolkitFaultTest, EverySystemCallFailsInTurn) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own reads and writes are not the program's to answer for";
#endif
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed, or may not trace here";
  // About 200 KB: a few reads, many writes.
  const std::string input = opusStream(5, 200, 1000);
  const std::string container = cleanContainer(input);
  struct Call {
    std::string name;
    std::string error;
    bool mustFail;  // whether every injected failure must end the run with a line
  };
  const std::vector<Call> calls = {
      {"openat", "EACCES", false}, {"read", "EIO", false},    {"write", "ENOSPC", true},
      {"write", "EIO", true},      {"close", "EIO", false},   {"fsync", "EIO", true},
      {"fchmod", "EPERM", true},   {"rename", "EXDEV", true}, {"newfstatat", "EIO", false},
  };
  // --like reads its reference at offsets: a stream as it stands is
  // compared with the reference's and copied from it, a replaced one only
  // takes its tag word. Replaced, the one stream comes out as pack makes it.
  const std::vector<std::string> like = {"--like", "ref.mediastream_s", "-o", kOutput, "in.opus"};
  // With --replace, a stream not named is copied from the reference unread
  // as Ogg; what a clean run makes of it is what every run must make.
  const std::vector<std::string> replace = {"--like", "ref.mediastream_s", "-o",
                                            kOutput,  "--replace",         "1=in.opus"};
  const std::string twoStreams = cleanContainer(opusStream(7, 30, 500) + opusStream(6, 150, 900));
  const std::string keptAndReplaced = cleanRun(replace, twoStreams, "in.opus", input);
  ASSERT_NE(keptAndReplaced, twoStreams);
  // Sounds into the bundled sample's two slots, Vorbis and Opus: a WAV file,
  // read by libsndfile, which seeks in it, and resampled and encoded; and a
  // Vorbis stream decoded and encoded to Opus.
  const std::string sample = readFile(std::string(MARROWGATE_SAMPLES) + "/arpeggio.mediastream_s");
  const std::vector<std::string> wavArguments = {"--like", "ref.mediastream_s", "-o",
                                                 kOutput,  "--replace",         "0=in.wav"};
  const std::string wav = soxWav();
  const std::string wavMade = cleanRun(wavArguments, sample, "in.wav", wav);
  const std::vector<std::string> convertArguments = {
      "--like", "ref.mediastream_s", "-o", kOutput, "--convert", "--replace", "1=in.ogg"};
  const std::string vorbis = readFile(std::string(MARROWGATE_SAMPLES) + "/arpeggio-vorbis.ogg");
  const std::string converted = cleanRun(convertArguments, sample, "in.ogg", vorbis);
  ASSERT_NE(wavMade, sample);
  ASSERT_NE(converted, sample);
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string reference;  // the bytes of ref.mediastream_s; none when empty
    std::vector<Call> moreCalls;
    std::string made;  // what a run that writes OUT writes; `container` when empty
    std::string inputName;
    std::string input;
  } modes[] = {
      {"pack", {"-o", kOutput, "in.opus"}, "", {}, "", "in.opus", input},
      {"--like, the stream as it stands",
       like,
       container,
       {{"pread64", "EIO", true}},
       "",
       "in.opus",
       input},
      {"--like, the stream replaced",
       like,
       cleanContainer(opusStream(6, 150, 900)),
       {{"pread64", "EIO", true}},
       "",
       "in.opus",
       input},
      {"--replace, one stream kept and one replaced",
       replace,
       twoStreams,
       {{"pread64", "EIO", true}},
       keptAndReplaced,
       "in.opus",
       input},
      {"--replace, a WAV file encoded",
       wavArguments,
       sample,
       {{"pread64", "EIO", true}, {"lseek", "ESPIPE", false}},
       wavMade,
       "in.wav",
       wav},
      {"--convert, a Vorbis stream encoded to Opus",
       convertArguments,
       sample,
       {{"pread64", "EIO", true}},
       converted,
       "in.ogg",
       vorbis},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    const std::string& made = mode.made.empty() ? container : mode.made;
    std::vector<Call> modeCalls = calls;
    modeCalls.insert(modeCalls.end(), mode.moreCalls.begin(), mode.moreCalls.end());
    std::string traceList;
    for (const Call& call : modeCalls) traceList += (traceList.empty() ? "" : ",") + call.name;
    const CallCounts counts =
        tracedCalls(mode.input, traceList, mode.arguments, mode.reference, mode.inputName);
    auto prepare = [&](const Folder& folder) {
      writeFile(folder / mode.inputName, mode.input);
      if (!mode.reference.empty()) writeFile(folder / "ref.mediastream_s", mode.reference);
    };
    for (const Call& call : modeCalls) {
      const int first = counts.firstOwn(call.name);
      const int last = counts.last(call.name);
      ASSERT_GE(last, first) << call.name << " is never called by the program";
      std::map<std::string, int> seen;
      for (int n = first; n <= last && !HasFailure(); ++n) {
        SCOPED_TRACE(call.name + " failing with " + call.error + " on call " + std::to_string(n));
        Folder folder;
        prepare(folder);
        writeFile(folder / kOutput, kOld);
        const std::set<std::string> before = folder.names();
        std::vector<std::string> command = injectingFault(call.name, call.error, n);
        command.push_back(MARROWGATE_PACKER);
        command.insert(command.end(), mode.arguments.begin(), mode.arguments.end());
        const ProcessResult result = runProcess(command, folder.path().string());
        EXPECT_EQ(folder.names(), before) << "no temporary file left";
        const std::string output = readFile(folder / kOutput);
        if (result.exitStatus == 0) {
          EXPECT_FALSE(call.mustFail);
          EXPECT_EQ(result.standardError, "");
          EXPECT_TRUE(output == made) << output.size() << " bytes";
          ++seen["harmless"];
          continue;
        }
        expectOneLine(result, "marrowgate-pack: ");
        EXPECT_TRUE(output == kOld || output == made) << output.size() << " bytes";
        if (!mode.reference.empty()) expectContent(folder / "ref.mediastream_s", mode.reference);
        ++seen["refused"];
      }
      if (HasFailure()) return;
      if (call.mustFail) {
        EXPECT_EQ(seen["refused"], last - first + 1) << call.name;
      }
      // Past the last N there is no call left to fail, so the run is the clean
      // one: the Ns above reached every call the program makes.
      Folder folder;
      prepare(folder);
      std::vector<std::string> command = injectingFault(call.name, call.error, last + 1);
      command.push_back(MARROWGATE_PACKER);
      command.insert(command.end(), mode.arguments.begin(), mode.arguments.end());
      const ProcessResult result = runProcess(command, folder.path().string());
      EXPECT_EQ(result.exitStatus, 0)
          << call.name << " on call " << last + 1 << ": " << result.standardError;
      expectContent(folder / kOutput, made);
    }
  }
}

}  // namespace
}  // namespace marrowgate::test
