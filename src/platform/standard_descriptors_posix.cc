#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_descriptors.h"

namespace marrowgate {

void keepStandardDescriptorsTaken() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    // Only EBADF says the descriptor is closed: after any other failure it
    // may well be a working console, and is left alone.
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one just found closed.
    int null;
    do {
      null = open("/dev/null", O_RDWR);
    } while (null < 0 && errno == EINTR);
    if (null >= 0 && null != descriptor) {
      dup2(null, descriptor);
      close(null);
    }
  }
}

}  // namespace marrowgate
