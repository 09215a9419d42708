#include <fcntl.h>
#include <io.h>

#include "platform/standard_descriptors.h"

namespace marrowgate {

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

}  // namespace marrowgate
