/*
 * Starts programs as child processes and holds the file, folder and lookup helpers around that.
 * runProcess is the core: it forks, points the child's streams at files, waits, and reads the
 * files back. runJudge reaches it after a search of PATH, while programUnderTest and
 * companionUnderTest only build the command, from the environment or the native path, for a caller
 * to run.
 */
#include "support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace marrowgate::test {

namespace {

// Reads from the current offset to the end and closes `fd`, so the caller must not use it
// afterwards.
std::string drain(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof(chunk))) > 0) bytes.append(chunk, static_cast<size_t>(got));
  close(fd);
  return bytes;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::string& workingDirectory) {
  // Output goes to temporary files rather than pipes, so that no buffer can
  // fill up and no ordering between the two streams matters.
  char outPath[] = "/tmp/marrowgate-outXXXXXX";
  char errPath[] = "/tmp/marrowgate-errXXXXXX";
  // mkstemp writes the name it chose over the X's, which is why the paths are writable arrays; the
  // unlink calls at the end need those final names.
  int outFd = mkstemp(outPath);
  int errFd = mkstemp(errPath);
  ProcessResult result;
  if (outFd < 0 || errFd < 0) return result;

  pid_t pid = fork();
  if (pid == 0) {
    readNothingOnStandardInput();
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    // _exit rather than exit, so that the forked copy of the test process neither flushes the
    // parent's buffered output a second time nor runs its exit handlers.
    if (chdir(workingDirectory.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, and a relative args[0] is resolved after the chdir, from the
    // working directory. If it fails, the caller sees exit status 127.
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  // A program ended by a signal does not count as exited, so exitStatus keeps its -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  }
  // The child's descriptors share their file offset with these, so after the run it stands where
  // the child stopped writing; without the rewind, drain would find nothing.
  lseek(outFd, 0, SEEK_SET);
  lseek(errFd, 0, SEEK_SET);
  result.standardOutput = drain(outFd);
  result.standardError = drain(errFd);
  unlink(outPath);
  unlink(errPath);
  return result;
}

void readNothingOnStandardInput() {
  const int null = open("/dev/null", O_RDONLY);
  // If descriptor 0 was closed, open itself returns 0, and closing it would undo the work.
  if (null > STDIN_FILENO) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
}

ProgramUnderTest programUnderTest(const std::string& nativeBinary) {
  auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value == nullptr ? "" : value);
  };
  ProgramUnderTest program;
  // An unset variable reads as empty and gives no words, so the command is then the binary alone.
  std::istringstream emulator(variable("MARROWGATE_TEST_EMULATOR"));
  for (std::string word; emulator >> word;) program.command.push_back(word);
  const std::string binary = variable("MARROWGATE_TEST_BINARY");
  program.command.push_back(binary.empty() ? nativeBinary : binary);
  program.name = variable("MARROWGATE_TEST_PROGRAM_NAME");
  if (program.name.empty()) program.name = program.command.back();
  return program;
}

ProgramUnderTest companionUnderTest(const std::string& nativeBinary, const std::string& name) {
  ProgramUnderTest program = programUnderTest(nativeBinary);
  // Still the native path when the environment names no other binary, so there is no sibling to
  // look for.
  if (program.command.back() == nativeBinary) return program;
  const std::filesystem::path extractor = program.command.back();
  // The folder and extension are kept: /b/first.exe with the name "second" becomes /b/second.exe.
  // Any emulator words in front stay as they are.
  program.command.back() =
      (extractor.parent_path() / (name + extractor.extension().string())).string();
  program.name = program.command.back();
  return program;
}

std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = folders.find(':', start);
    // For the last entry `end` is npos, and the huge length makes substr take the rest of the
    // string.
    std::string candidate = folders.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

ProcessResult runJudge(const std::string& program, const std::string& package,
                       std::vector<std::string> arguments, const std::string& workingDirectory) {
  const std::string found = findOnPath(program);
  if (found.empty()) {
    ADD_FAILURE() << program << " is not installed (Debian package " << package
                  << "; scripts/test installs it)";
    return ProcessResult{};
  }
  // runProcess takes the program's path from the first element.
  arguments.insert(arguments.begin(), found);
  return runProcess(arguments, workingDirectory);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::filesystem::path makeTemporaryFolder(const std::string& purpose) {
  std::string name = "/tmp/marrowgate-" + purpose + "XXXXXX";
  // mkdtemp fills in the X's inside `name` itself, so the string holds the real path afterwards.
  if (mkdtemp(name.data()) == nullptr) return {};
  return name;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so sorting is what lets tests compare lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace marrowgate::test
