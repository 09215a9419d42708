#include "util/interruption.h"

#include <csignal>
#include <initializer_list>

namespace marrowgate {

namespace internal {
std::atomic<int> caughtSignal{0};
}  // namespace internal

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler must not take a lock");

void noteInterruption(int signal) {
  int none = 0;
  internal::caughtSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

}  // namespace

#ifdef _WIN32

// The C runtime calls the handler of SIGINT (Ctrl-C) and SIGTERM; Windows
// has no SIGHUP, SIGPIPE or SIGXFSZ, and its writes fail with an error code.
void catchInterruptions() {
  std::signal(SIGINT, noteInterruption);
  std::signal(SIGTERM, noteInterruption);
}

#else

void catchInterruptions() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns EINTR
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start stays so, as under nohup or in a
    // shell's background job.
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    action.sa_handler = noteInterruption;
    sigaction(signal, &action, nullptr);
  }
  action.sa_handler = SIG_IGN;
  for (int signal : {SIGPIPE, SIGXFSZ}) sigaction(signal, &action, nullptr);
}

#endif

void endAsInterrupted(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace marrowgate
