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

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_OPEN_FILE_LIMIT_H_
