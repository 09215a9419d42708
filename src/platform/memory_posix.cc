/*
 * Passes both sizes to mallopt when built against glibc.
 */
#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace marrowgate {

void keepFreedMemory([[maybe_unused]] size_t keptBytes,
                     [[maybe_unused]] size_t largestHeapBlockBytes) {
#if defined(__GLIBC__)
  // Setting either threshold also stops glibc from adjusting both as large blocks are freed.
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptBytes));
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(largestHeapBlockBytes));
#endif
}

}  // namespace marrowgate
