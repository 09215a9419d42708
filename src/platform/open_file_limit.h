// How many files the process may have open at once, and raising that number
// where the platform lets a process raise its own limit.

#ifndef MARROWGATE_PLATFORM_OPEN_FILE_LIMIT_H_
#define MARROWGATE_PLATFORM_OPEN_FILE_LIMIT_H_

#include <cstddef>

namespace marrowgate {

// Raises the soft limit on open files toward the hard limit, but no higher
// than `wanted`, and returns the limit then in force. Where the platform has
// no such limit, or it cannot be read, returns `wanted`.
size_t raiseOpenFileLimit(size_t wanted);

// Grows the process's table of descriptors to hold `count` at once, so that
// opening that many files later never grows it. Call while the process has
// a single thread: Linux grows the table of a process with more only after
// every CPU has passed through its scheduler, a wait of milliseconds at each
// doubling, which a run that keeps a thousand outputs open pays five times.
// Does nothing where the table needs no growing, and when it cannot be grown
// (the outputs then find the limit as they open).
void reserveDescriptorTable(size_t count);

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_OPEN_FILE_LIMIT_H_
