#include "util/output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>

#include "util/utf8_path.h"
#else
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace marrowgate {

namespace {

#ifdef _WIN32
constexpr int kBinary = O_BINARY;

// By UTF-16 name: the narrow _open would read the UTF-8 name in the ANSI code
// page. The C runtime's descriptors take counts as unsigned int.
int openFile(const std::string& name, int flags) {
  return _wopen(toUtf16(name).c_str(), flags, _S_IREAD | _S_IWRITE);
}
int writeFile(int descriptor, const uint8_t* bytes, size_t count) {
  return _write(descriptor, bytes, static_cast<unsigned>(count));
}
int closeFile(int descriptor) { return _close(descriptor); }
#else
constexpr int kBinary = 0;

int openFile(const std::string& name, int flags) { return ::open(name.c_str(), flags, 0666); }
ssize_t writeFile(int descriptor, const uint8_t* bytes, size_t count) {
  return ::write(descriptor, bytes, count);
}
int closeFile(int descriptor) { return ::close(descriptor); }
#endif

// The most one write call is asked to take; some systems refuse larger counts.
constexpr size_t kMaxWriteBytes = size_t{1} << 30;

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

OutputFile::OpenResult OutputFile::create(const std::string& name) {
  return open(name, O_WRONLY | O_CREAT | O_TRUNC | kBinary);
}

OutputFile::OpenResult OutputFile::openForAppend(const std::string& name) {
  return open(name, O_WRONLY | O_APPEND | kBinary);
}

OutputFile::OpenResult OutputFile::open(const std::string& name, int flags) {
  close();
  do {
    descriptor_ = openFile(name, flags);
  } while (descriptor_ < 0 && errno == EINTR);
  if (descriptor_ >= 0) return OpenResult::kOpened;
  return errno == EMFILE || errno == ENFILE ? OpenResult::kTooManyOpen : OpenResult::kFailed;
}

bool OutputFile::write(const uint8_t* bytes, size_t count) {
  if (descriptor_ < 0) return false;
  while (count != 0) {
    const size_t chunk = count < kMaxWriteBytes ? count : kMaxWriteBytes;
    const auto written = writeFile(descriptor_, bytes, chunk);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

bool OutputFile::write(const uint8_t* first, size_t firstCount, const uint8_t* second,
                       size_t secondCount) {
#ifdef _WIN32
  return write(first, firstCount) && write(second, secondCount);
#else
  if (descriptor_ < 0) return false;
  // Both parts are far below the largest count a call takes.
  iovec parts[2] = {{const_cast<uint8_t*>(first), firstCount},
                    {const_cast<uint8_t*>(second), secondCount}};
  ssize_t written;
  do {
    written = ::writev(descriptor_, parts, 2);
  } while (written < 0 && errno == EINTR);
  if (written < 0) return false;
  // A short write leaves the rest to the plain write.
  const auto done = static_cast<size_t>(written);
  if (done < firstCount)
    return write(first + done, firstCount - done) && write(second, secondCount);
  return write(second + (done - firstCount), secondCount - (done - firstCount));
#endif
}

bool OutputFile::close() {
  if (descriptor_ < 0) return true;
  // The descriptor is gone whatever close() reports, so it is never retried.
  const bool closed = closeFile(std::exchange(descriptor_, -1)) == 0;
  return closed || errno == EINTR;
}

}  // namespace marrowgate
