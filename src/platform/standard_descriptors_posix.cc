#include <fcntl.h>
#include <unistd.h>

#include "platform/standard_descriptors.h"

namespace marrowgate {

void keepStandardDescriptorsTaken() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1) continue;
    // The lowest free descriptor is the one just found closed.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != descriptor) {
      dup2(null, descriptor);
      close(null);
    }
  }
}

}  // namespace marrowgate
