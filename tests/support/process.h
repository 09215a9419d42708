// Runs a program as a real process and captures what it prints.

#ifndef MARROWGATE_TESTS_SUPPORT_PROCESS_H_
#define MARROWGATE_TESTS_SUPPORT_PROCESS_H_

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

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_PROCESS_H_
