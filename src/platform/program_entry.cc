#include "platform/program_entry.h"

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
  if (const int signal = interruption()) endAsInterrupted(signal);
  return status;
}

}  // namespace marrowgate::internal
