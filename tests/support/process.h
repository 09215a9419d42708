// Runs a program as a real process and captures what it prints.

#ifndef MARROWGATE_TESTS_SUPPORT_PROCESS_H_
#define MARROWGATE_TESTS_SUPPORT_PROCESS_H_

#include <filesystem>
#include <string>
#include <vector>

namespace marrowgate::test {

struct ProcessResult {
  int exitStatus = -1;  // -1 when the process did not exit normally
  std::string standardOutput;
  std::string standardError;
};

// Runs `argv` (argv[0] is the program's path and the name it is given) in
// `workingDirectory` and waits for it.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::string& workingDirectory = ".");

// In a child about to start a program under test: standard input from the
// null device. The programs read none, and a terminal there (a test run
// from one) would make Wine give a Windows program a console of its own,
// where it waits for Enter before it ends (platform/console_window.h).
void readNothingOnStandardInput();

// The program the process tests run and how to start it. By default that is
// `nativeBinary`, the one built with the tests. For a cross-built program the
// environment names it instead (tests/CMakeLists.txt registers such runs):
// MARROWGATE_TEST_BINARY its path; MARROWGATE_TEST_EMULATOR the command put
// in front of it, words split at spaces, the first a path (of wine or
// qemu-aarch64-static); MARROWGATE_TEST_PROGRAM_NAME the name it sees as its
// own, since Wine hands a Windows program the Windows form of its path.
struct ProgramUnderTest {
  std::vector<std::string> command;  // the emulator's words, then the binary's path
  std::string name;                  // what the program prints as its own name
};
ProgramUnderTest programUnderTest(const std::string& nativeBinary);

// Another program of the same build as the one under test: `nativeBinary`
// natively, or the cross-built program `name` (such as "marrowgate-extract")
// beside the one the environment names, run the same way.
ProgramUnderTest companionUnderTest(const std::string& nativeBinary, const std::string& name);

// The full path of `program` found on PATH, or "".
std::string findOnPath(const std::string& program);

// Runs `program`, an outside judge or encoder from the Debian package
// `package`, found on PATH, with `arguments` in `workingDirectory`. A missing
// one fails the running test rather than skipping what needs it.
ProcessResult runJudge(const std::string& program, const std::string& package,
                       std::vector<std::string> arguments, const std::string& workingDirectory);

std::string readFile(const std::string& path);

// A new empty folder under /tmp, its name starting "marrowgate-" and
// `purpose`; an empty path when none can be made. The caller removes it.
std::filesystem::path makeTemporaryFolder(const std::string& purpose);
void writeFile(const std::string& path, const std::string& bytes);
// The names of the entries in `folder`, of whatever type, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_PROCESS_H_
