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
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_BINARY;
constexpr int kReopenFlags = O_WRONLY | O_APPEND | O_BINARY;

// By UTF-16 name: the narrow _open would read the UTF-8 name in the ANSI code
// page. The C runtime's descriptors take counts as unsigned int.
int openFile(const std::string& name, int flags) {
  return _wopen(toUtf16(name).c_str(), flags, _S_IREAD | _S_IWRITE);
}
int writeFile(int descriptor, const uint8_t* bytes, size_t count) {
  return _write(descriptor, bytes, static_cast<unsigned>(count));
}
bool truncateFile(int descriptor, uint64_t length) {
  return _chsize_s(descriptor, static_cast<__int64>(length)) == 0;
}
int closeFile(int descriptor) { return _close(descriptor); }
#else
// Never through a symbolic link, and never waiting: opening a FIFO that has
// no reader fails at once instead of hanging the run, and whatever else is
// not a regular file is refused as soon as it is seen to be one (a terminal
// never becoming the controlling one).
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
constexpr int kReopenFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

int openFile(const std::string& name, int flags) { return ::open(name.c_str(), flags, 0666); }
ssize_t writeFile(int descriptor, const uint8_t* bytes, size_t count) {
  return ::write(descriptor, bytes, count);
}
bool truncateFile(int descriptor, uint64_t length) {
  int result;
  do {
    result = ::ftruncate(descriptor, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}
int closeFile(int descriptor) { return ::close(descriptor); }
#endif

// The most one write call is asked to take; some systems refuse larger counts.
constexpr size_t kMaxWriteBytes = size_t{1} << 30;

}  // namespace

OutputFile::OpenResult OutputFile::create(const std::optional<FileIdentity>& input) {
#ifdef _WIN32
  // Windows opens through a link at the name, with no flag to say otherwise:
  // what is not a regular file is refused before it is opened.
  const std::optional<FileFacts> there = factsAt(name_, false);
  if (there && !there->regular) return OpenResult::kFailed;
#endif
  const OpenResult result = open(kCreateFlags);
  if (result != OpenResult::kOpened) return result;
  // Only a regular file is written, and never the input, whose name may be
  // a hard link to it; it is emptied only then, and a new one is empty.
  const std::optional<FileFacts> opened = factsOf(descriptor_);
  if (!opened || !opened->regular || (input && opened->identity == *input) ||
      (opened->size != 0 && !truncateFile(descriptor_, 0))) {
    discard();
    return OpenResult::kFailed;
  }
  identity_ = opened->identity;
  length_ = 0;
  return OpenResult::kOpened;
}

OutputFile::OpenResult OutputFile::reopen() {
  const OpenResult result = open(kReopenFlags);
  if (result != OpenResult::kOpened) return result;
  // Unchanged since it was closed: the same file, neither written nor cut.
  const std::optional<FileFacts> opened = factsOf(descriptor_);
  if (!opened || !opened->regular || opened->identity != identity_ || opened->size != length_ ||
      opened->modified != closedModified_) {
    discard();
    return OpenResult::kFailed;
  }
  return OpenResult::kOpened;
}

OutputFile::OpenResult OutputFile::open(int flags) {
  discard();
  do {
    descriptor_ = openFile(name_, flags);
  } while (descriptor_ < 0 && errno == EINTR);
  if (descriptor_ >= 0) return OpenResult::kOpened;
  return errno == EMFILE || errno == ENFILE ? OpenResult::kTooManyOpen : OpenResult::kFailed;
}

bool OutputFile::write(const uint8_t* bytes, size_t count) {
  if (!append(bytes, count)) return failWrite();
  length_ += count;
  return true;
}

bool OutputFile::write(const uint8_t* first, size_t firstCount, const uint8_t* second,
                       size_t secondCount) {
#ifdef _WIN32
  if (!append(first, firstCount) || !append(second, secondCount)) return failWrite();
#else
  if (descriptor_ < 0) return false;
  // Both parts are far below the largest count a call takes.
  iovec parts[2] = {{const_cast<uint8_t*>(first), firstCount},
                    {const_cast<uint8_t*>(second), secondCount}};
  ssize_t written;
  do {
    written = ::writev(descriptor_, parts, 2);
  } while (written < 0 && errno == EINTR);
  if (written < 0) return failWrite();
  // A short write leaves the rest to the plain write.
  const auto done = static_cast<size_t>(written);
  const bool whole = done < firstCount
                         ? append(first + done, firstCount - done) && append(second, secondCount)
                         : append(second + (done - firstCount), secondCount - (done - firstCount));
  if (!whole) return failWrite();
#endif
  length_ += firstCount + secondCount;
  return true;
}

bool OutputFile::append(const uint8_t* bytes, size_t count) {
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

bool OutputFile::failWrite() {
  if (descriptor_ >= 0) truncateFile(descriptor_, length_);
  return false;
}

bool OutputFile::close() {
  if (descriptor_ < 0) return true;
  // Pages written into a file that has lost its name, removed or replaced
  // by another renamed over it, are pages lost. Asked of the open file, as
  // no name has to be looked up for that.
  const std::optional<FileFacts> facts = factsOf(descriptor_);
  // The descriptor is gone whatever close() reports, so it is never retried.
  const bool closed = closeFile(std::exchange(descriptor_, -1)) == 0 || errno == EINTR;
  if (!closed || !facts || facts->links == 0) return false;
  closedModified_ = facts->modified;
  return true;
}

void OutputFile::discard() {
  if (descriptor_ >= 0) closeFile(std::exchange(descriptor_, -1));
}

}  // namespace marrowgate
