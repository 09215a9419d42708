#include "platform/open_file_limit.h"

namespace marrowgate {

// The C runtime's descriptors have no limit a process could raise; it
// refuses one past its own maximum like any system that is out of them.
size_t raiseOpenFileLimit(size_t wanted) { return wanted; }

// The C runtime adds to its table a block at a time, under a lock, with
// nothing to wait for.
void reserveDescriptorTable(size_t) {}

}  // namespace marrowgate
