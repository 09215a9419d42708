/*
 * Holds the parts of file output that are the same on every system: choosing the open flags, and
 * repeating single writes until a whole buffer is out.
 */
#include "platform/file_io.h"

#include <fcntl.h>

#include <cerrno>

namespace marrowgate {

int internal::outputOpenFlags(OutputOpening opening) {
  switch (opening) {
    case OutputOpening::kCreate:
      return O_WRONLY | O_APPEND | O_CREAT;
    case OutputOpening::kCreateNew:
      // O_EXCL makes the open fail when something already stands at the name.
      return O_WRONLY | O_APPEND | O_CREAT | O_EXCL;
    case OutputOpening::kAppend:
      break;
  }
  return O_WRONLY | O_APPEND;
}

bool writeAll(int descriptor, const void* bytes, size_t count) {
  auto* next = static_cast<const uint8_t*>(bytes);
  while (count != 0) {
    const size_t chunk = count < internal::kMaxWriteBytes ? count : internal::kMaxWriteBytes;
    const long written = internal::writeOnce(descriptor, next, chunk);
    // Neither case moves `next`, so the same chunk is tried again.
    if (written < 0 && (errno == EINTR || internal::waitedForRoom(descriptor))) continue;
    if (written <= 0) return false;
    // A write may take less than asked: with 10 bytes left and 4 taken, the next turn asks for the
    // other 6.
    next += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace marrowgate
