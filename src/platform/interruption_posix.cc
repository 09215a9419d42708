#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/interruption.h"

namespace marrowgate {

namespace {

// Both ends of the pipe that tells waits of a stop; -1 until it is made.
int stopPipe[2] = {-1, -1};

void onStopSignal(int signal) {
  internal::noteInterruption(signal);
  // After the flag, so that a wait woken by the byte finds the flag raised.
  // The pipe is never emptied: every later wait ends at once too. A full
  // pipe has a byte already.
  const int saved = errno;
  if (stopPipe[1] >= 0) {
    const ssize_t written = ::write(stopPipe[1], "", 1);
    static_cast<void>(written);
  }
  errno = saved;
}

// Makes the pipe, both ends never waiting and closed in any program started.
void openStopPipe() {
  int ends[2];
  if (::pipe(ends) != 0) return;  // the waits then look at the flag alone
  for (int end : ends) {
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ::fcntl(end, F_SETFL, O_NONBLOCK);
  }
  stopPipe[0] = ends[0];
  stopPipe[1] = ends[1];
}

}  // namespace

int internal::stopDescriptor() { return stopPipe[0]; }

void catchInterruptions() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns EINTR
  bool first = true;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start stays so, as under nohup or in a
    // shell's background job.
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    // Before the first handler can run.
    if (first) openStopPipe();
    first = false;
    action.sa_handler = onStopSignal;
    sigaction(signal, &action, nullptr);
  }
  action.sa_handler = SIG_IGN;
  for (int signal : {SIGPIPE, SIGXFSZ}) sigaction(signal, &action, nullptr);
}

}  // namespace marrowgate
