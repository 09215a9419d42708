/*
 * Runs programs in temporary folders, with strace or shell limits making their system calls fail
 * or stall, and judges what they print and leave behind. The usual path is to trace a clean run,
 * have countCalls() turn the log into per-thread call numbers, and rerun with a tampering strace
 * command as the wrapper of runInFolder() for one number after another. The Outcome then goes to
 * the expect functions. Runs that must be signalled or fed midway are held by objects owning a
 * child process, and the waiting functions follow such processes through Linux's /proc. Those
 * objects hand back raw wait statuses, to be decoded with WIFEXITED and the like.
 */
#include "support/fault_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>
#include <utility>

namespace marrowgate::test {

namespace fs = std::filesystem;

Folder::Folder() : path_(makeTemporaryFolder("fault")) {}

Folder::~Folder() {
  if (!path_.empty()) fs::remove_all(path_);
}

// Lists one level without descending. Entries of every type count, so a leftover folder or link
// shows up as well as a file.
std::set<std::string> Folder::names(const std::string& subfolder) const {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_ / subfolder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

Outcome runInFolder(const Folder& folder, const std::vector<std::string>& command,
                    const RunOptions& options) {
  // The wrapper precedes the command, and the shell added below precedes both, so limits bind the
  // wrapper too.
  std::vector<std::string> argv = options.wrapper;
  argv.insert(argv.end(), command.begin(), command.end());
  if (!options.limits.empty() || !options.redirections.empty()) {
    std::istringstream limits(options.limits);
    std::string script;
    // Takes option and value in pairs: "-f 8 -n 20" becomes "ulimit -f 8 && ulimit -n 20 && ". An
    // option without a value is dropped.
    for (std::string option, value; limits >> option >> value;) {
      script += "ulimit " + option + " " + value + " && ";
    }
    // The words after the script become $0 and $@, so they reach the program unsplit, while the
    // redirections are left for the shell to parse. Because of exec, the program replaces the
    // shell.
    script += "exec \"$0\" \"$@\" " + options.redirections;
    argv.insert(argv.begin(), {"/bin/sh", "-c", script});
  }
  Outcome result;
  result.process = runProcess(argv, folder.path().string());
  // symlink_status() does not follow links, so a link to a regular file is not taken for an
  // output. Nor is a FIFO, whose reading could block.
  for (const auto& entry : fs::directory_iterator(folder.path() / options.outputFolder)) {
    const std::string name = entry.path().filename().string();
    if (!options.notOutputs.contains(name) &&
        entry.symlink_status().type() == fs::file_type::regular) {
      result.outputs[name] = readFile(entry.path().string());
    }
  }
  return result;
}

namespace {

// Starts `command` in `folder` with its standard error in the new file
// `errorsPath` and, unless `standardOutput` is -1, its standard output on
// that descriptor and nothing on its standard input. The child's id.
int startIn(const Folder& folder, const std::vector<std::string>& command, int standardOutput,
            const std::string& errorsPath) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const int pid = fork();
  if (pid == 0) {
    // Opened before chdir(), so a relative path counts from the test's own directory.
    const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0 || chdir(folder.path().c_str()) != 0) {
      // _exit() rather than exit(): the forked copy must not run the test program's exit handlers
      // or flush its buffered output a second time.
      _exit(127);
    }
    if (standardOutput >= 0) {
      readNothingOnStandardInput();
      dup2(standardOutput, STDOUT_FILENO);
    }
    // execv() does not search PATH, so the command needs a path; a relative one counts from the
    // folder by now.
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

// The errors file lies inside the folder and shows in its listing until wait() removes it. Its
// name is fixed, so two such runs at once need two folders.
StartedRun::StartedRun(const Folder& folder, const std::vector<std::string>& command,
                       int standardOutput)
    : errorsPath_(folder / "errors") {
  pid_ = startIn(folder, command, standardOutput, errorsPath_);
  EXPECT_GT(pid_, 0);
}

// Blocks until the child ends, unless wait() has already reaped it and set pid_ to -1.
StartedRun::~StartedRun() {
  std::string errors;
  if (pid_ > 0) wait(errors);
}

bool StartedRun::running() {
  // Asked without reaping it, so that wait() still gets its status.
  siginfo_t ended = {};
  // With WNOHANG, waitid() returns 0 whether or not the child has ended; si_pid, zeroed
  // beforehand, stays 0 while it still runs.
  return pid_ > 0 &&
         waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ended.si_pid == 0;
}

// Call it once: pid_ is -1 afterwards, which waitpid() would take to mean any child.
int StartedRun::wait(std::string& errors) {
  int status = 0;
  EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  errors = readFile(errorsPath_);
  fs::remove(errorsPath_);
  return status;
}

int runWithStandardOutput(const Folder& folder, const std::vector<std::string>& command,
                          int standardOutput, std::string& errors) {
  return StartedRun(folder, command, standardOutput).wait(errors);
}

// Looks every 10 ms, so 3 seconds make 300 looks. WNOWAIT leaves the child to be reaped by the
// caller. False means that time ran out or that waitid() failed, as it does for a process that is
// not a child.
bool endsWithin(int pid, int seconds) {
  for (int attempt = 0; attempt < seconds * 100; ++attempt) {
    siginfo_t ended = {};
    if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return false;
    }
    if (ended.si_pid != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

namespace {

// Whether the process `pid` runs `binary`.
bool runs(int pid, const std::string& binary) {
  // The words of a command line end in NUL there. Matching the NUL too keeps "/bin/tool" from
  // matching "/bin/tool-info".
  return readFile("/proc/" + std::to_string(pid) + "/cmdline").starts_with(binary + '\0');
}

// The process id of `parent` itself, when `itself`, or of a child of it
// that runs `binary`, once it does; 0 if none did within 5 seconds.
int runningAt(int parent, const std::string& binary, bool itself) {
  // Asked again and again because a forked process shows its parent's command line until it calls
  // exec.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (itself && runs(parent, binary)) return parent;
    // This lists the children started by the parent's main thread, not those of its other threads.
    std::istringstream children(readFile("/proc/" + std::to_string(parent) + "/task/" +
                                         std::to_string(parent) + "/children"));
    for (int child; children >> child;) {
      if (runs(child, binary)) return child;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

}  // namespace

int childRunning(int parent, const std::string& binary) { return runningAt(parent, binary, false); }

// The 2000 pauses of 5 ms add up to 10 seconds; the time spent in `ready` itself comes on top.
bool waitFor(const std::function<bool()>& ready) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

namespace {

// Waits up to 10 seconds for `seen` to hold twice, 50 ms apart.
bool waitUntilSeenTwice(const std::function<bool()>& seen) {
  // The second look filters out a state the process only passes through. If it fails, waitFor()
  // starts over with a first look.
  return waitFor([&] {
    if (!seen()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return seen();
  });
}

}  // namespace

bool waitUntilHeldIn(int program, long number) {
  // The file starts with the number of the call the process is blocked in. The space keeps 1 from
  // matching 16. Numbers differ between processor architectures.
  const std::string inCall = std::to_string(number) + " ";
  return waitUntilSeenTwice([&] {
    return readFile("/proc/" + std::to_string(program) + "/syscall").starts_with(inCall);
  });
}

bool waitUntilAsleep(int program) {
  return waitUntilSeenTwice([&] {
    // The state follows the command's name in parentheses.
    const std::string status = readFile("/proc/" + std::to_string(program) + "/stat");
    // Searched from the end, since the name may itself contain parentheses: in "12 (a) b) S 1" the
    // last one is right.
    const size_t name = status.rfind(')');
    // S is an interruptible sleep; a stopped process (T) or one in uninterruptible sleep (D) does
    // not count. compare() would throw if given npos as its position.
    return name != std::string::npos && status.compare(name, 4, ") S ") == 0;
  });
}

// The errors file lies beside the folder, /tmp/x.stderr for /tmp/x, so it never shows among the
// folder's names. Members are initialised in the order the class declares them, so errorsPath_
// must be declared before launcher_, which uses it.
SignalledRun::SignalledRun(const Folder& folder, const std::vector<std::string>& command,
                           int standardOutput)
    : errorsPath_(folder / "../" + folder.path().filename().string() + ".stderr"),
      launcher_(startIn(folder, command, standardOutput, errorsPath_)) {}

SignalledRun::~SignalledRun() {
  // Once finish() has reaped the launcher, its id may belong to another process, so it must not be
  // killed then.
  if (launcher_ > 0 && !finished_) {
    kill(launcher_, SIGKILL);
    waitpid(launcher_, nullptr, 0);
  }
  fs::remove(errorsPath_);
}

int SignalledRun::program(const std::string& binary) const {
  // Started without strace, the launcher becomes the program itself.
  return runningAt(launcher_, binary, true);
}

int SignalledRun::finish() {
  int status = 0;
  waitpid(launcher_, &status, 0);
  finished_ = true;
  return status;
}

// The file stays until the destructor, so this can be read both during the run and after finish().
std::string SignalledRun::errors() const { return readFile(errorsPath_); }

// Really traces a program, since strace may be installed where tracing is forbidden.
bool straceWorks() {
  return runProcess({"/usr/bin/strace", "-qq", "-e", "trace=none", "/bin/true"}, "/").exitStatus ==
         0;
}

// With -f and -o, strace starts each line of the log with the thread's id, which countCalls()
// reads as the first word.
std::vector<std::string> tracingCalls(const std::string& trace, const std::string& calls) {
  return {"/usr/bin/strace", "-f", "-qq", "-o", trace, "-e", "trace=" + calls};
}

namespace {

// strace tracing `call` in every thread and changing it by `injection` (its
// inject= qualifier's value after the call's name), with nothing printed:
// the call is traced, which the injection needs, but no line of it is
// shown, nor any signal.
std::vector<std::string> tamperingWith(const std::string& call, const std::string& injection) {
  return {"/usr/bin/strace",
          "-f",
          "-qq",
          "-e",
          "trace=" + call,
          "-e",
          "status=none",
          "-e",
          "signal=none",
          "-e",
          "inject=" + call + ":" + injection};
}

}  // namespace

// For "write", "ENOSPC" and 3 the qualifier is inject=write:error=ENOSPC:when=3. strace counts
// `when` separately in each thread, and the failed call is not carried out.
std::vector<std::string> injectingFault(const std::string& call, const std::string& error, int n) {
  return tamperingWith(call, "error=" + error + ":when=" + std::to_string(n));
}

// Without `when`, calls made by the dynamic loader before main fail too.
std::vector<std::string> failingEvery(const std::string& call, const std::string& error) {
  return tamperingWith(call, "error=" + error);
}

// The delay comes before the kernel carries out the call, so its effect is not there yet during
// the wait.
std::vector<std::string> delayingCall(const std::string& call, int n, int microseconds) {
  return tamperingWith(
      call, "delay_enter=" + std::to_string(microseconds) + ":when=" + std::to_string(n));
}

// The call has taken effect when the delay starts, but the program does not know its result yet.
std::vector<std::string> delayingReturn(const std::string& call, int n, int microseconds) {
  return tamperingWith(call,
                       "delay_exit=" + std::to_string(microseconds) + ":when=" + std::to_string(n));
}

std::vector<std::string> signallingCall(const std::string& call, int n, const std::string& signal) {
  return tamperingWith(call, "signal=" + signal + ":when=" + std::to_string(n));
}

std::vector<std::string> delayingEveryReturn(const std::string& call, int microseconds) {
  return tamperingWith(call, "delay_exit=" + std::to_string(microseconds));
}

// The number, from 1, of the first call made after startup: with 5 calls before main it is 6, with
// none it is 1.
int CallCounts::firstOwn(const std::string& call) const {
  const auto found = beforeMain.find(call);
  return (found == beforeMain.end() ? 0 : found->second) + 1;
}

// Gives 0 for a call that was not counted, which is below any firstOwn(), so a loop from first to
// last does nothing.
int CallCounts::last(const std::string& call) const {
  const auto found = calls.find(call);
  return found == calls.end() ? 0 : found->second;
}

// The parts in which some thread makes its n-th such call. With threads at parts {0, 0, 1} and {1,
// 2}, n = 2 gives {0, 2} and n = 3 gives {1}.
std::set<size_t> CallCounts::partsOf(const std::string& call, int n) const {
  std::set<size_t> hit;
  const auto found = parts.find(call);
  if (found == parts.end() || n < 1) return hit;
  for (const auto& [thread, threadParts] : found->second) {
    if (threadParts.size() >= static_cast<size_t>(n)) hit.insert(threadParts[n - 1]);
  }
  return hit;
}

int CallCounts::threadsReaching(const std::string& call, int n) const {
  const auto found = parts.find(call);
  if (found == parts.end()) return 0;
  int threads = 0;
  for (const auto& [thread, threadParts] : found->second) {
    threads += threadParts.size() >= static_cast<size_t>(n);
  }
  return threads;
}

std::map<std::string, int> injectIntoEachOwnCall(const CallCounts& counts, const std::string& call,
                                                 const std::string& error,
                                                 const std::function<std::string(int n)>& inject) {
  std::map<std::string, int> endings;
  const int first = counts.firstOwn(call);
  const int last = counts.last(call);
  EXPECT_GE(last, first) << call << " is never called by the program";
  // HasFailure() covers the whole test so far, so an earlier failure also stops the loop. With
  // first 6 and last 9, calls 6 to 9 are hit, one run each.
  for (int n = first; n <= last && !::testing::Test::HasFailure(); ++n) {
    SCOPED_TRACE(call + " failing with " + error + " on call " + std::to_string(n));
    ++endings[inject(n)];
  }
  return endings;
}

CallCounts countCalls(const std::string& trace, const std::string& mainBegins,
                      const std::vector<std::string>& partMarkers) {
  // The call's name is what precedes the parenthesis: "openat" for "openat(AT_FDCWD".
  const std::string markerCall = mainBegins.substr(0, mainBegins.find('('));
  CallCounts counts;
  bool inMain = mainBegins.empty();
  size_t part = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string thread, call;
    words >> thread >> call;
    call = call.substr(0, call.find('('));
    // strace splits a call in two when another thread's line comes between; the "<... resumed>"
    // half would count it twice.
    if (call.empty() || call.starts_with("<...")) continue;
    if (!inMain && line.find(mainBegins) != std::string::npos) inMain = true;
    // Markers are looked for in order, at most one per line. The line that holds a marker already
    // belongs to the part it opens; calls before the first marker are in part 0.
    if (part < partMarkers.size() && line.find(partMarkers[part]) != std::string::npos) ++part;
    // Every call of the marker's name is left out, so the call under study must be a different
    // one.
    if (!markerCall.empty() && call == markerCall) continue;
    counts.parts[call][thread].push_back(part);
    if (!inMain) ++counts.beforeMain[call];
  }
  // The largest count of one thread, not the sum, because strace's `when` counts per thread:
  // threads with 4 and 7 calls give 7, and no thread has an eighth to hit.
  for (const auto& [call, threads] : counts.parts) {
    size_t most = 0;
    for (const auto& [thread, threadParts] : threads) most = std::max(most, threadParts.size());
    counts.calls[call] = static_cast<int>(most);
  }
  return counts;
}

std::map<std::string, ParsedOgg> expectWholePages(
    const std::map<std::string, std::string>& outputs) {
  std::map<std::string, ParsedOgg> parsed;
  for (const auto& [name, bytes] : outputs) {
    const ParsedOgg& ogg = parsed[name] = parseOgg(bytes);
    EXPECT_TRUE(ogg.ok) << name << ": " << ogg.error;
  }
  return parsed;
}

// A run may stop early with status 1, but its outputs must still be whole pages. "Done!" must
// appear exactly when the status is 0, and only then must each output end in a last page.
std::map<std::string, ParsedOgg> expectSound(const Outcome& outcome) {
  const ProcessResult& process = outcome.process;
  EXPECT_TRUE(process.exitStatus == 0 || process.exitStatus == 1) << process.exitStatus;
  EXPECT_EQ(process.standardError, "");
  const bool done = process.standardOutput.find("Done!") != std::string::npos;
  EXPECT_EQ(done, process.exitStatus == 0) << process.standardOutput;
  if (done) {
    EXPECT_TRUE(process.standardOutput.ends_with("\nDone!\n")) << process.standardOutput;
  }
  std::map<std::string, ParsedOgg> parsed = expectWholePages(outcome.outputs);
  if (done) {
    for (const auto& [name, ogg] : parsed) {
      EXPECT_TRUE(!ogg.pages.empty() && ogg.pages.back().lastPage) << name;
    }
  }
  return parsed;
}

// An output missing from the cut run passes, and so does an empty one; an output the clean run did
// not make fails.
void expectPrefixes(const Outcome& clean, const Outcome& cut) {
  for (const auto& [name, bytes] : cut.outputs) {
    const auto found = clean.outputs.find(name);
    ASSERT_NE(found, clean.outputs.end()) << name;
    EXPECT_TRUE(found->second.starts_with(bytes)) << name;
  }
}

void expectOnly(const Folder& folder, const std::set<std::string>& names) {
  EXPECT_EQ(folder.names(), names);
}

std::string lastLine(const ProcessResult& process) {
  std::string out = process.standardOutput;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out.substr(out.rfind('\n') + 1);  // from 0 when there is one line
}

namespace {

// Writes all of `bytes` to `fd`.
bool writeAll(int fd, const std::string& bytes) {
  // write() may take fewer bytes than offered, so the rest is offered again. On false, part of the
  // bytes may have been written.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

// Gives the program a standard error with no room left, so its writes there fail with EAGAIN
// instead of blocking. Its standard output goes to an existing file or device and is not captured.
ProcessResult runWithFullErrorPipe(const Folder& folder, const std::vector<std::string>& command,
                                   const std::string& standardOutput) {
  ProcessResult result;
  int errors[2];
  EXPECT_EQ(pipe(errors), 0);
  // The flag belongs to the pipe's open end, which the program shares.
  EXPECT_EQ(fcntl(errors[1], F_SETFL, O_NONBLOCK), 0);
  const std::string block(65536, 'x');
  size_t filled = 0;
  // Large blocks fill the pipe quickly; single bytes then use up whatever room is too small for a
  // block.
  for (size_t size : {block.size(), size_t{1}}) {
    ssize_t written;
    while ((written = write(errors[1], block.data(), size)) > 0) filled += written;
  }
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    readNothingOnStandardInput();
    const int output = open(standardOutput.c_str(), O_WRONLY);
    if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(errors[1], STDERR_FILENO) < 0 ||
        chdir(folder.path().c_str()) != 0) {
      _exit(127);
    }
    close(errors[0]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Without this the test would itself hold a write end, and the reading below would never reach
  // the end.
  close(errors[1]);
  int status = 0;
  bool ended = false;
  // The program gets about a second to end while the pipe is still full. Only then is the pipe
  // drained, which also frees a program that waits for room.
  for (int waited = 0; waited < 1000 && !ended; ++waited) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) usleep(1000);
  }
  std::string arrived;
  char chunk[65536];
  ssize_t got;
  while ((got = read(errors[0], chunk, sizeof(chunk))) > 0) arrived.append(chunk, got);
  close(errors[0]);
  if (!ended) {
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
  }
  EXPECT_GE(arrived.size(), filled);
  // The filler comes first, so with 65536 bytes filled and 65550 arrived the last 14 are the
  // program's. min() keeps substr() from throwing if fewer arrived.
  result.standardError = arrived.substr(std::min(filled, arrived.size()));
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

FedRun::FedRun(const Folder& folder, const std::string& input,
               const std::vector<std::string>& command, const std::string& limits,
               const std::vector<std::string>& after) {
  EXPECT_EQ(mkfifo((folder / input).c_str(), 0600), 0);
  // The limits go into a single ulimit command, unlike those of runInFolder().
  const std::string script = "ulimit " + limits + " && exec \"$0\" \"$@\"";
  std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                             const_cast<char*>(script.c_str())};
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(input.c_str()));
  for (const std::string& word : after) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int output[2];
  EXPECT_EQ(pipe(output), 0);
  pid_ = fork();
  if (pid_ == 0) {
    readNothingOnStandardInput();
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    if (chdir(folder.path().c_str()) != 0) _exit(127);
    execv("/bin/sh", argv.data());
    _exit(127);
  }
  close(output[1]);
  output_ = output[0];
  // Opening a FIFO for writing blocks until a reader opens it, so this must follow the fork, and
  // the constructor returns with the input open at both ends.
  input_ = open((folder / input).c_str(), O_WRONLY);
  EXPECT_GE(input_, 0);
}

FedRun::~FedRun() {
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
}

bool FedRun::feed(const std::string& bytes) { return writeAll(input_, bytes); }

void FedRun::waitUntilTaken() {
  int unread = 1;
  while (ioctl(input_, FIONREAD, &unread) == 0 && unread > 0) usleep(1000);
  // An empty pipe shows that the bytes were read, not that they were handled; the pause gives time
  // for that.
  usleep(100000);
}

// Keeps all output in printed_, so text that came earlier is found at once. The 60 seconds apply
// to each wait for more output, not to the whole call.
bool FedRun::awaitOutput(const std::string& text) {
  char chunk[4096];
  ssize_t got;
  pollfd output = {output_, POLLIN, 0};
  while (printed_.find(text) == std::string::npos && poll(&output, 1, 60000) == 1 &&
         (got = read(output_, chunk, sizeof(chunk))) > 0) {
    printed_.append(chunk, static_cast<size_t>(got));
  }
  return printed_.find(text) != std::string::npos;
}

void FedRun::signal(int number) { kill(pid_, number); }

int FedRun::finish() {
  // Closing the input gives the program its end of file; the -1 keeps the destructor from closing
  // it again.
  close(std::exchange(input_, -1));
  // Draining the output before waitpid() matters: a program blocked on a full pipe would never
  // end.
  awaitOutput(std::string(1, '\0'));  // to the end
  int status = 0;
  EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
  return status;
}

}  // namespace marrowgate::test
