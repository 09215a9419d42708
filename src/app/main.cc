#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/command_line_driver.h"
#include "app/stream_outputs.h"
#include "util/interruption.h"
#include "util/standard_descriptors.h"
#include "util/standard_output.h"

namespace {

// Page buffers come and go with the streams, all within the budget of
// StreamOutputs. glibc hands memory freed at the top of its heap back to the
// system at once and faults fresh pages in for the next buffer moments
// later: with thousands of streams that is half the run. Its heap keeps up
// to twice the budget instead, and serves the largest buffers too.
void keepFreedBuffers() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * marrowgate::kDefaultBufferBudgetBytes));
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * marrowgate::kMaxWriterBufferBytes));
#endif
}

// Runs the tool in a process set up for it, and ends as a signal that
// stopped it would have ended it.
int runProcess(int argc, const char* const* argv) {
  keepFreedBuffers();
  marrowgate::keepStandardDescriptorsTaken();
  marrowgate::catchInterruptions();
  int status;
  {
    const marrowgate::StandardOutputSetup standardOutput;
    status = marrowgate::CommandLineDriver(stdout, stderr).run(argc, argv);
  }
  if (const int signal = marrowgate::interruption()) marrowgate::endAsInterrupted(signal);
  return status;
}

}  // namespace

#ifdef _WIN32

#include "util/utf8_path.h"

// Windows hands the arguments over in UTF-16 only through wmain; main would
// get them in the ANSI code page, which cannot hold most names.
int wmain(int argc, wchar_t** argv) {
  return marrowgate::runWithUtf8Arguments(argc, argv, runProcess);
}

#else

int main(int argc, char** argv) { return runProcess(argc, argv); }

#endif
