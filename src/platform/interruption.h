// Interruption lets a run that is asked to stop (SIGINT, SIGTERM or SIGHUP:
// Ctrl-C, kill, a closed terminal) end cleanly instead of at an arbitrary
// instruction: the signal only raises a flag, the reader ends the input at
// the next block it would read (or at once, when it is waiting on a read),
// every page accepted so far is written out, and the program then ends as the
// signal would have ended it, so that a shell loop around it stops too.
//
// Once the run's result is told (its "Done!" written, or marrowgate-pack's
// container renamed into place) it stands: a stop asked later still ends
// any wait at once, but the program then ends with its own exit status.
//
// SIGPIPE and SIGXFSZ are ignored: a write to a lost console or past a limit
// on file size then fails like any other write, and is reported as one.

#ifndef MARROWGATE_PLATFORM_INTERRUPTION_H_
#define MARROWGATE_PLATFORM_INTERRUPTION_H_

#include <atomic>

namespace marrowgate {

namespace internal {
extern std::atomic<int> caughtSignal;
// The handler of every signal that asks the run to stop: keeps the first.
void noteInterruption(int signal);
// The read end of a pipe that has a byte in it from the moment a stop is
// asked, for a wait to watch beside its own descriptor: a signal that comes
// between the last look at the flag and the wait still ends the wait. -1
// where there is none (on Windows, or before catchInterruptions).
int stopDescriptor();
}  // namespace internal

// Installs the handlers, once, at the start of the program. A signal that
// arrives while a system call waits makes it fail with EINTR rather than
// resume, so that a read from a silent pipe does not hold the run.
void catchInterruptions();

// The signal that asked the run to stop, or 0. Safe to ask on any thread.
inline int interruption() { return internal::caughtSignal.load(std::memory_order_relaxed); }

// Says that the run's result is told and stands, whatever signal comes
// after: the entry point then ends the program with the run's own status.
void settleResult();
// Whether settleResult was called.
bool resultSettled();

// Ends the process as `signal` would have by default; returns only where
// the signal's default action does not end the process.
void endAsInterrupted(int signal);

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_INTERRUPTION_H_
