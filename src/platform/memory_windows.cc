#include "platform/memory.h"

namespace marrowgate {

// The C runtime's heap keeps what it frees on its own.
void keepFreedMemory(size_t, size_t) {}

}  // namespace marrowgate
