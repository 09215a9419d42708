#include <cstdio>

#include "extract/extract_command.h"
#include "output/stream_outputs.h"
#include "platform/console_window.h"
#include "platform/interruption.h"
#include "platform/memory.h"
#include "platform/program_entry.h"

// The same memory settings as marrowgate's (app/main.cc): the same outputs,
// the same budget.
int marrowgate::programMain(int argc, const char* const* argv) {
  keepFreedMemory(2 * kDefaultBufferBudgetBytes, 2 * kMaxWriterBufferBytes);
  catchInterruptions();
  return runExtractCommand(argc, argv, stdout, stderr, askInOwnConsoleWindow);
}
