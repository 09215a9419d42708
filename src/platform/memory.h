// How the process keeps memory it frees.

#ifndef MARROWGATE_PLATFORM_MEMORY_H_
#define MARROWGATE_PLATFORM_MEMORY_H_

#include <cstddef>

namespace marrowgate {

// Asks the allocator to keep up to `keptBytes` freed at the top of its heap
// rather than hand it back to the system at once, and to serve blocks up to
// `largestHeapBlockBytes` from its heap rather than map them one by one.
// Where the allocator takes no such advice, does nothing.
void keepFreedMemory(size_t keptBytes, size_t largestHeapBlockBytes);

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_MEMORY_H_
