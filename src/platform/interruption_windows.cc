#include <csignal>

#include "platform/interruption.h"

namespace marrowgate {

// A wait on Windows is not one a signal cuts short: nothing to watch.
int internal::stopDescriptor() { return -1; }

// The C runtime calls the handler of SIGINT (Ctrl-C) and SIGTERM; Windows
// has no SIGHUP, SIGPIPE or SIGXFSZ, and its writes fail with an error code.
void catchInterruptions() {
  std::signal(SIGINT, internal::noteInterruption);
  std::signal(SIGTERM, internal::noteInterruption);
}

}  // namespace marrowgate
