#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"
#include "platform/interruption.h"

namespace marrowgate {

int descriptorOf(std::FILE* file) { return fileno(file); }

long internal::writeOnce(int descriptor, const void* bytes, size_t count) {
  return static_cast<long>(::write(descriptor, bytes, count));
}

namespace {

enum class Readiness { kReady, kStopped, kFailed };

// Waits until `descriptor` shows one of `events` (or an error, for the call
// that follows to report) or a stop is asked; kReady when the descriptor is
// ready, even with a stop asked. kFailed, with errno set, when poll fails.
Readiness awaitReady(int descriptor, short events) {
  const int stop = internal::stopDescriptor();
  for (;;) {
    pollfd wanted[2] = {{descriptor, events, 0}, {stop, POLLIN, 0}};
    // Without the stop's pipe a stop asked just before poll would go unseen.
    const int timeout = stop < 0 && interruption() != 0 ? 0 : -1;
    const int ready = ::poll(wanted, 2, timeout);
    if (ready < 0 && errno != EINTR) return Readiness::kFailed;
    if (ready > 0 && wanted[0].revents != 0) return Readiness::kReady;
    if (interruption() != 0) return Readiness::kStopped;
  }
}

// False after awaitReady gave `readiness` other than kReady, with errno
// EINTR for a stop and poll's own for a failure.
bool isReady(Readiness readiness) {
  if (readiness == Readiness::kStopped) errno = EINTR;
  return readiness == Readiness::kReady;
}

}  // namespace

bool internal::waitedForRoom(int descriptor) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  // A reader gone or an error shows in the next write.
  return isReady(awaitReady(descriptor, POLLOUT));
}

bool writeAllUntilStopped(int descriptor, const void* bytes, size_t count) {
  auto* next = static_cast<const uint8_t*>(bytes);
  while (count != 0) {
    // Once a stop is asked, a write is made only where there is room now.
    // (Written first and waited for only after, since a pipe may take a
    // line where poll would not yet say so.)
    if (interruption() != 0 && !isReady(awaitReady(descriptor, POLLOUT))) return false;
    const size_t chunk = count < internal::kMaxWriteBytes ? count : internal::kMaxWriteBytes;
    const ssize_t written = ::write(descriptor, next, chunk);
    if (written < 0 && errno == EINTR) continue;  // the check above decides
    if (written < 0 && !internal::waitedForRoom(descriptor)) return false;
    if (written < 0) continue;
    if (written == 0) return false;
    next += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

bool awaitReadable(int descriptor) {
  // Once a stop is asked nothing more is read, even what has come.
  if (interruption() != 0) {
    errno = EINTR;
    return false;
  }
  return isReady(awaitReady(descriptor, POLLIN));
}

std::optional<size_t> readWhatCame(int descriptor, void* bytes, size_t count) {
  for (;;) {
    if (!awaitReadable(descriptor)) return std::nullopt;
    const ssize_t got = ::read(descriptor, bytes, count);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
  }
}

bool writeAll(int descriptor, const void* first, size_t firstCount, const void* second,
              size_t secondCount) {
  // Both parts are far below the largest count a call takes.
  iovec parts[2] = {{const_cast<void*>(first), firstCount},
                    {const_cast<void*>(second), secondCount}};
  ssize_t written;
  do {
    written = ::writev(descriptor, parts, 2);
  } while (written < 0 && (errno == EINTR || internal::waitedForRoom(descriptor)));
  if (written < 0) return false;
  // A short write leaves the rest to the plain write.
  const auto done = static_cast<size_t>(written);
  if (done < firstCount) {
    return writeAll(descriptor, static_cast<const uint8_t*>(first) + done, firstCount - done) &&
           writeAll(descriptor, second, secondCount);
  }
  return writeAll(descriptor, static_cast<const uint8_t*>(second) + (done - firstCount),
                  secondCount - (done - firstCount));
}

int openOutput(const std::string& name, OutputOpening opening) {
  const int flags = internal::outputOpenFlags(opening) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int descriptor;
  do {
    descriptor = ::open(name.c_str(), flags, 0666);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

LockResult lockFile(int descriptor) {
  int result;
#ifdef F_OFD_SETLK
  // A lock of the open file description, in the same table as the locks of
  // fcntl, so that it holds against Wine's and over NFS too.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  do {
    result = ::fcntl(descriptor, F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
#else
  do {
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
#endif
  if (result == 0) return LockResult::kLocked;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EACCES ? LockResult::kHeldElsewhere
                                                                    : LockResult::kUnavailable;
}

bool truncateFile(int descriptor, uint64_t length) {
  int result;
  do {
    result = ::ftruncate(descriptor, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool closeFile(int descriptor) { return ::close(descriptor) == 0 || errno == EINTR; }

bool flushToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  int result;
  do {
    result = ::fsync(fileno(file));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

std::optional<size_t> readAt(std::FILE* file, uint64_t offset, void* bytes, size_t count) {
  const ssize_t got = ::pread(fileno(file), bytes, count, static_cast<off_t>(offset));
  if (got < 0) return std::nullopt;
  return static_cast<size_t>(got);
}

std::optional<uint64_t> positionOf(std::FILE* file) {
  // The stream's own position, which counts what its buffer holds unread.
  const off_t at = ::ftello(file);
  if (at < 0) return std::nullopt;
  return static_cast<uint64_t>(at);
}

bool seekTo(std::FILE* file, uint64_t offset) {
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool openPipe(int ends[2]) { return ::pipe(ends) == 0; }

std::FILE* streamOf(int descriptor, bool forWriting) {
  return fdopen(descriptor, forWriting ? "wb" : "rb");
}

}  // namespace marrowgate
