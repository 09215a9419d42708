#include <cstdio>

#include "app/command_line_driver.h"
#include "output/stream_outputs.h"
#include "platform/interruption.h"
#include "platform/memory.h"
#include "platform/program_entry.h"

// Page buffers come and go with the streams, all within the budget of
// StreamOutputs. An allocator that hands memory freed at the top of its heap
// back to the system at once faults fresh pages in for the next buffer
// moments later: with thousands of streams that is half the run. Its heap
// keeps up to twice the budget instead, and serves the largest buffers too.
int marrowgate::programMain(int argc, const char* const* argv) {
  keepFreedMemory(2 * kDefaultBufferBudgetBytes, 2 * kMaxWriterBufferBytes);
  catchInterruptions();
  return CommandLineDriver(stdout, stderr).run(argc, argv);
}
