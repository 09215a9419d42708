// CommandLineDriver is the program's entry point: it prints the banner,
// checks the single argument, opens the container and runs the
// Demultiplexer over it, whose result is the exit status.

#ifndef MARROWGATE_APP_COMMAND_LINE_DRIVER_H_
#define MARROWGATE_APP_COMMAND_LINE_DRIVER_H_

#include <cstdio>

#include "util/console.h"

namespace marrowgate {

class CommandLineDriver {
 public:
  explicit CommandLineDriver(std::FILE* consoleOutput) : console_(consoleOutput) {}

  // Runs the tool on `argv`, the program name followed by its arguments.
  // Returns the exit status: 0 when every stream was complete, 1 otherwise.
  int run(int argc, const char* const* argv);

 private:
  void printUsage(const char* programName);

  Console console_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_COMMAND_LINE_DRIVER_H_
