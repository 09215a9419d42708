#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"

namespace marrowgate {

int descriptorOf(std::FILE* file) { return fileno(file); }

long internal::writeOnce(int descriptor, const void* bytes, size_t count) {
  return static_cast<long>(::write(descriptor, bytes, count));
}

bool writeAll(int descriptor, const void* first, size_t firstCount, const void* second,
              size_t secondCount) {
  // Both parts are far below the largest count a call takes.
  iovec parts[2] = {{const_cast<void*>(first), firstCount},
                    {const_cast<void*>(second), secondCount}};
  ssize_t written;
  do {
    written = ::writev(descriptor, parts, 2);
  } while (written < 0 && errno == EINTR);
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
  const int flags = opening == OutputOpening::kCreate
                        ? O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY
                        : O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int descriptor;
  do {
    descriptor = ::open(name.c_str(), flags, 0666);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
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
  const off_t at = ::lseek(fileno(file), 0, SEEK_CUR);
  if (at < 0) return std::nullopt;
  return static_cast<uint64_t>(at);
}

bool openPipe(int ends[2]) { return ::pipe(ends) == 0; }

std::FILE* streamOf(int descriptor, bool forWriting) {
  return fdopen(descriptor, forWriting ? "wb" : "rb");
}

}  // namespace marrowgate
