/*
 * Holds two process-wide atomics, the stop signal and the settled mark, and ends the process by
 * raising a signal again.
 */
#include "platform/interruption.h"

#include <csignal>

namespace marrowgate {

namespace {
std::atomic<bool> settled{false};
}  // namespace

namespace internal {

std::atomic<int> caughtSignal{0};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler must not take a lock");

void noteInterruption(int signal) {
  int none = 0;
  // The exchange succeeds only from 0: SIGTERM after SIGINT leaves SIGINT stored.
  caughtSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

}  // namespace internal

void settleResult() { settled.store(true, std::memory_order_relaxed); }

bool resultSettled() { return settled.load(std::memory_order_relaxed); }

void endAsInterrupted(int signal) {
  // Were a handler still installed, raise would run that instead of ending the process.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace marrowgate
