// CommandLineDriver is the program's entry point: it prints the banner,
// checks the single argument, opens the container and runs the
// Demultiplexer over it, whose result is the exit status.
//
// What concerns the whole process (its standard descriptors, its signals)
// is the entry point's to set up (app/main.cc, platform/program_entry.h);
// the driver can run many times in one process.

#ifndef MARROWGATE_APP_COMMAND_LINE_DRIVER_H_
#define MARROWGATE_APP_COMMAND_LINE_DRIVER_H_

#include <cstdio>

#include "platform/console.h"

namespace marrowgate {

class CommandLineDriver {
 public:
  // Prints the messages on `consoleOutput`, and on `errors` the one line
  // that says the console was lost, when it was (nowhere when nullptr).
  explicit CommandLineDriver(std::FILE* consoleOutput, std::FILE* errors = nullptr)
      : console_(consoleOutput), errors_(errors) {}

  // Runs the tool on `argv`, the program name followed by its arguments.
  // Returns the exit status: 0 when every stream was complete and every
  // message printed, 1 otherwise.
  int run(int argc, const char* const* argv);

 private:
  int extract(int argc, const char* const* argv);
  void printUsage(const char* programName);

  Console console_;
  std::FILE* errors_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_COMMAND_LINE_DRIVER_H_
