#include "app/command_line_driver.h"

#include "util/printable_name.h"
#include "util/version.h"

namespace marrowgate {

int CommandLineDriver::endRun(int status) {
  // The messages are part of the result: a run whose console was lost on
  // the way has not told what it did, however it went.
  if (console_.lost()) {
    // Through the descriptor, which waits when a pipe set not to wait is full.
    Console(errors_).printLine("marrowgate: standard output was lost; messages are missing");
    status = 1;
  }
  return status;
}

bool CommandLineDriver::checkArguments(int argc, const char* const* argv) {
  console_.printLine(std::string("Marrowgate ") + kVersion);
  console_.printLine("");
  if (argc == 2) return true;
  printUsage(argc > 0 ? argv[0] : "marrowgate");
  return false;
}

void CommandLineDriver::printUsage(const char* programName) {
  console_.printLine("usage: " + printableName(programName) + " in.mediastream_s");
  console_.printLine("");
  console_.printLine("\"Really, it's just a question of reassembling the components in the ");
  console_.printLine("   correct sequence...\" - Watchmen");
}

}  // namespace marrowgate
