/*
 * Records the first stop signal in an atomic flag and can end the process by a signal's default
 * action.
 */
#include "platform/interruption.h"

#include <csignal>

namespace marrowgate {

namespace internal {

std::atomic<int> caughtSignal{0};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler must not take a lock");

void noteInterruption(int signal) {
  int none = 0;
  caughtSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

}  // namespace internal

void endAsInterrupted(int signal) {
  // With noteInterruption still installed, the raise would return.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace marrowgate
