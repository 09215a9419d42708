#include "util/standard_descriptors.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace marrowgate {

#ifdef _WIN32

// The C runtime keeps descriptors 0, 1 and 2 for the standard streams even
// when the process has no such handles, but then has nothing behind them.
void keepStandardDescriptorsTaken() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (_get_osfhandle(descriptor) >= 0) continue;
    const int null = _open("NUL", _O_RDWR | _O_BINARY);
    if (null < 0) continue;
    if (null != descriptor) {
      _dup2(null, descriptor);
      _close(null);
    }
  }
}

#else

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

#endif

}  // namespace marrowgate
