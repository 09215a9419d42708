// What the fault tests of every program share: running a program in a fresh
// folder of its own under limits, under strace with a system call made to
// fail, or with its standard output on a descriptor the test chooses; then
// judging what it left there: Ogg outputs of whole pages only, each the clean
// run's cut short, and no file that is not the run's to leave.
//
// A system call is made to fail the way SQLite's tests do it: a clean run
// under `strace -f -e trace=...` counts how often the program makes each
// call (countCalls), and then one run per N has strace inject an error into
// the Nth call (injectingFault).

#ifndef MARROWGATE_TESTS_SUPPORT_FAULT_HARNESS_H_
#define MARROWGATE_TESTS_SUPPORT_FAULT_HARNESS_H_

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/ogg_check.h"
#include "support/process.h"

// AddressSanitizer reserves terabytes of address space up front, so a binary
// built with it cannot start under a limit on address space; and its own
// reads and writes, which strace would count and hold up, are not the
// program's.
#if defined(__SANITIZE_ADDRESS__)
#define MARROWGATE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARROWGATE_ADDRESS_SANITIZER 1
#endif
#endif

namespace marrowgate::test {

// A fresh folder under /tmp for one run, removed with everything in it.
class Folder {
 public:
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // The names of the entries in the folder, or in its `subfolder`, of
  // whatever type.
  std::set<std::string> names(const std::string& subfolder = "") const;

 private:
  std::filesystem::path path_;
};

// How a run ended and what it left.
struct Outcome {
  ProcessResult process;
  std::map<std::string, std::string> outputs;  // regular files in the folder, by name
};

// How to start a program for runInFolder.
struct RunOptions {
  // Options of the shell's ulimit, set in the child first, such as "-n 16"
  // or "-v 65536 -s 1000000" (one ulimit call for each option and its value).
  std::string limits;
  // A command the program runs under, such as strace (see tracingCalls and
  // injectingFault).
  std::vector<std::string> wrapper;
  // The shell's redirections, applied to the program, such as "0<&- 1>&-".
  std::string redirections;
  // Files in the folder that are not the run's outputs, such as its inputs.
  std::set<std::string> notOutputs;
  // The subfolder the run writes its outputs into, when not the folder
  // itself (as a program told an output folder does).
  std::string outputFolder;
};

// Runs `command` (the program's path, then its arguments) in `folder` and
// gathers the regular files it leaves there, or in options.outputFolder,
// except options.notOutputs.
Outcome runInFolder(const Folder& folder, const std::vector<std::string>& command,
                    const RunOptions& options = {});

// A program started in `folder` with the descriptor `standardOutput` as its
// standard output, its standard error kept in a file; for a test that acts
// while it runs.
class StartedRun {
 public:
  StartedRun(const Folder& folder, const std::vector<std::string>& command, int standardOutput);
  // Waits for the program to end (when the test did not) and its errors.
  ~StartedRun();
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;

  // Whether the program is still running.
  bool running();
  // Waits for the program to end; returns its wait status and leaves what
  // it printed on standard error in `errors`.
  int wait(std::string& errors);

 private:
  int pid_ = -1;
  std::string errorsPath_;
};

// Runs `command` in `folder` with the descriptor `standardOutput` as its
// standard output and its standard error kept in `errors`; returns its wait
// status.
int runWithStandardOutput(const Folder& folder, const std::vector<std::string>& command,
                          int standardOutput, std::string& errors);

// Waits up to `seconds` for the process `pid`, a child of the test, to end,
// without reaping it: a bound that only a hang reaches, never a goal.
bool endsWithin(int pid, int seconds);

// The process id of the child of `parent` that runs `binary`, once it has
// started (strace starts short-lived children of its own first); 0 if it
// never did within 5 seconds.
int childRunning(int parent, const std::string& binary);

// Waits up to 10 seconds for `ready`.
bool waitFor(const std::function<bool()>& ready);

// Waits up to 10 seconds for `program` to stand in the system call
// `number`, held up there: seen in it twice, 50 ms apart, as every other
// call takes far less.
bool waitUntilHeldIn(int program, long number);

// Waits up to 10 seconds for `program` to sleep in a system call, as on a
// full pipe: seen asleep twice, 50 ms apart.
bool waitUntilAsleep(int program);

// A run of `command` in `folder` that the test can send a signal to. Under
// strace the program is strace's child: the signal goes to the program.
class SignalledRun {
 public:
  // With standard output on the descriptor `standardOutput` when it is not
  // -1, and nothing on standard input.
  SignalledRun(const Folder& folder, const std::vector<std::string>& command,
               int standardOutput = -1);
  ~SignalledRun();
  SignalledRun(const SignalledRun&) = delete;
  SignalledRun& operator=(const SignalledRun&) = delete;

  // The process id of `binary` once strace, or the launcher itself, has
  // started it; 0 if it never did.
  int program(const std::string& binary) const;

  // Waits for the run to end; its wait status, which under strace is the
  // program's: strace ends as its child did.
  int finish();
  // The run's process: strace, or the program itself.
  int launcher() const { return launcher_; }
  std::string errors() const;

 private:
  std::string errorsPath_;
  int launcher_ = -1;
  bool finished_ = false;
};

// Whether strace is installed and may trace here.
bool straceWorks();

// The wrapper that traces every thread's `calls` (comma-separated, as strace
// takes them) into the file `trace`.
std::vector<std::string> tracingCalls(const std::string& trace, const std::string& calls);

// The wrapper that makes the `n`th call of `call`, counted over all threads
// from 1, fail with `error` (an errno name such as "ENOSPC"). Every call of
// `call` before it goes through. strace prints nothing of its own, so the
// program's standard error is all there is on it.
std::vector<std::string> injectingFault(const std::string& call, const std::string& error, int n);

// The wrapper that makes every call of `call` fail with `error`.
std::vector<std::string> failingEvery(const std::string& call, const std::string& error);

// The wrapper that holds up the `n`th call of `call`, counted as for
// injectingFault, for `microseconds` before the call is made, printing
// nothing of its own either: a test can send a signal in that time.
std::vector<std::string> delayingCall(const std::string& call, int n, int microseconds);

// The wrapper that holds up the `n`th call of `call`, counted as for
// injectingFault, for `microseconds` once it is made, before the program
// goes on: a test can send a signal in that time, which the program then
// meets between this call and its next.
std::vector<std::string> delayingReturn(const std::string& call, int n, int microseconds);

// The wrapper that sends the program `signal` (a name such as "SIGTERM") as
// it makes the `n`th call of `call`, counted as for injectingFault, which
// goes through as ever: the program's handler runs as the call returns.
std::vector<std::string> signallingCall(const std::string& call, int n, const std::string& signal);

// The wrapper that holds up every call of `call` for `microseconds` once it
// is made, before the program goes on: a test can act on what the call did
// (a file closed, say) in that time.
std::vector<std::string> delayingEveryReturn(const std::string& call, int microseconds);

// Where the program's own code begins in a trace, for countCalls: every
// program here sets up its signals first thing in main, so the calls before
// are the dynamic loader's, not the program's to answer for.
inline constexpr char kMainBegins[] = "rt_sigaction(SIGINT";

// How often a traced run made each system call.
struct CallCounts {
  // By call: the most calls of it any one thread made, from the program's
  // start, which is also the highest N strace's injection reaches.
  std::map<std::string, int> calls;
  // By call: the calls made before the program's own code began, which
  // belong to the dynamic loader.
  std::map<std::string, int> beforeMain;

  // By call and thread: the part of the run (see countCalls) each of the
  // thread's calls of it was made in, in order.
  std::map<std::string, std::map<std::string, std::vector<size_t>>> parts;

  // The first and last N to inject a fault into for `call` so that every
  // call the program's own code makes fails once. last < first when it
  // makes none.
  int firstOwn(const std::string& call) const;
  int last(const std::string& call) const;
  // The parts of the run that a fault injected into the `n`th call of
  // `call` falls in: one for each thread that makes that many calls of it.
  std::set<size_t> partsOf(const std::string& call, int n) const;
  // The threads that make at least `n` calls of `call`: a fault injected
  // into the `n`th call meets each of them.
  int threadsReaching(const std::string& call, int n) const;
};

// Calls `inject` with each N from counts.firstOwn(call) to counts.last(call),
// for a run with a fault injected into the Nth call of `call` (with
// `error`), each under a trace that names them, until a test fails; so
// every call of it the program's own code makes fails once. `inject` names
// the way the run ended; returns how often each came up. The program must
// make the call.
std::map<std::string, int> injectIntoEachOwnCall(const CallCounts& counts, const std::string& call,
                                                 const std::string& error,
                                                 const std::function<std::string(int n)>& inject);

// Counts the calls in the strace output `trace` (strace -f -o, one call a
// line, each line starting with the thread's id). The program's own code
// begins at the first line that holds `mainBegins`, the start of a call
// made first thing in main, such as "rt_sigaction(SIGINT"; the calls of
// that name are traced only to find it, and are not counted. An empty
// `mainBegins` counts every call as the program's.
//
// The run falls into parts, which begin at the lines holding each of
// `partMarkers` in turn (part 0 before the first), such as the line that
// announces each input of a program that takes several: a call belongs to
// the part the trace is in when the call is made, whichever thread makes it.
CallCounts countCalls(const std::string& trace, const std::string& mainBegins,
                      const std::vector<std::string>& partMarkers = {});

// Checks that every output is whole Ogg pages (libogg's judgement, CRCs
// included) and returns each one's pages.
std::map<std::string, ParsedOgg> expectWholePages(
    const std::map<std::string, std::string>& outputs);

// Checks what must hold after any run of the extractor: exit status 0 or 1,
// nothing on standard error, "Done!" (as the last line) exactly when the
// status is 0, every output whole pages and, after "Done!", ending on its
// last page. Returns the pages of each output.
std::map<std::string, ParsedOgg> expectSound(const Outcome& outcome);

// Checks that every output of `cut` is one of `clean`'s, cut short: whatever
// ended the run, what it wrote before is exactly what a clean run writes.
void expectPrefixes(const Outcome& clean, const Outcome& cut);

// Checks that `folder` holds exactly the entries `names`, of whatever type:
// no temporary file, stray output or anything else was left behind.
void expectOnly(const Folder& folder, const std::set<std::string>& names);

// The last line `process` printed, without its newline.
std::string lastLine(const ProcessResult& process);

// Runs `command` in `folder` with its standard output on the file
// `standardOutput` (such as "/dev/full") and its standard error on a pipe
// set not to wait and full when it starts; the test reads that pipe only
// once the program has ended, or after a second, so that the program finds
// it full when it writes. Its standard error is what arrived after the
// bytes that filled the pipe.
ProcessResult runWithFullErrorPipe(const Folder& folder, const std::vector<std::string>& command,
                                   const std::string& standardOutput = "/dev/null");

// A program run on a FIFO named `input` in `folder`, which the test feeds a
// little at a time, with its standard output on a pipe the test reads.
class FedRun {
 public:
  // Starts `command` (run through the shell, as `command input after...`)
  // under the shell's `ulimit` `limits`, such as "-n 1024".
  FedRun(const Folder& folder, const std::string& input, const std::vector<std::string>& command,
         const std::string& limits, const std::vector<std::string>& after = {});
  ~FedRun();
  FedRun(const FedRun&) = delete;
  FedRun& operator=(const FedRun&) = delete;

  // Feeds `bytes`; false when the program stopped reading.
  bool feed(const std::string& bytes);

  // Waits until the program has taken every byte fed from the FIFO, and a
  // little more, so that it is waiting for the next.
  void waitUntilTaken();

  // Reads standard output until it has printed `text`; false when it ended
  // first, or printed nothing for a minute.
  bool awaitOutput(const std::string& text);

  void signal(int number);
  // The run's process: the program, or strace when it runs under strace.
  int pid() const { return pid_; }

  // Ends the input, waits for the program to end and returns its wait status.
  int finish();

  const std::string& printed() const { return printed_; }

 private:
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string printed_;
};

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_FAULT_HARNESS_H_
