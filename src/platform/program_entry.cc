#include "platform/program_entry.h"

#include "platform/console_window.h"
#include "platform/interruption.h"
#include "platform/standard_descriptors.h"
#include "platform/standard_output.h"

namespace marrowgate::internal {

int runProgram(int argc, const char* const* argv) {
  keepStandardDescriptorsTaken();
  int status;
  {
    const StandardOutputSetup standardOutput;
    status = programMain(argc, argv);
  }
  // How the program ends is settled before it waits, last of all, so that
  // the window shows everything, an interrupted run's end too, and a Ctrl-C
  // while it waits changes nothing. A result already told stands.
  const int signal = resultSettled() ? 0 : interruption();
  waitForEnterInOwnConsoleWindow();
  if (signal != 0) endAsInterrupted(signal);
  return status;
}

}  // namespace marrowgate::internal
