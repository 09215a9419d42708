#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/utf8_path.h"

namespace marrowgate {

int descriptorOf(std::FILE* file) { return _fileno(file); }

// The C runtime's descriptors take counts as unsigned int.
long internal::writeOnce(int descriptor, const void* bytes, size_t count) {
  return _write(descriptor, bytes, static_cast<unsigned>(count));
}

// The C runtime's descriptors always wait.
bool internal::waitedForRoom(int) { return false; }

// A write or read waits in the system, which no Ctrl-C cuts short.
bool writeAllUntilStopped(int descriptor, const void* bytes, size_t count) {
  return writeAll(descriptor, bytes, count);
}

bool awaitReadable(int) { return true; }

std::optional<size_t> readWhatCame(int descriptor, void* bytes, size_t count) {
  const unsigned most = count < internal::kMaxWriteBytes
                            ? static_cast<unsigned>(count)
                            : static_cast<unsigned>(internal::kMaxWriteBytes);
  const int got = _read(descriptor, bytes, most);
  if (got < 0) return std::nullopt;
  return static_cast<size_t>(got);
}

bool writeAll(int descriptor, const void* first, size_t firstCount, const void* second,
              size_t secondCount) {
  return writeAll(descriptor, first, firstCount) && writeAll(descriptor, second, secondCount);
}

int openOutput(const std::string& name, OutputOpening opening) {
  if (opening == OutputOpening::kCreate) {
    // Windows opens through a link at the name, with no flag to say
    // otherwise: what is not a regular file is refused before it is opened.
    const std::optional<FileFacts> there = factsAt(name, false);
    if (there && !there->regular()) {
      errno = EACCES;
      return -1;
    }
  }
  // By UTF-16 name: the narrow _open would read the UTF-8 name in the ANSI
  // code page.
  const int flags = internal::outputOpenFlags(opening) | O_BINARY;
  return _wopen(toUtf16(name).c_str(), flags, _S_IREAD | _S_IWRITE);
}

LockResult lockFile(int descriptor) {
  // A lock of the whole file's range (and beyond, as it grows), held by
  // this handle. Windows locks bind everyone: other processes can neither
  // read nor write the range while it is held.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  OVERLAPPED from = {};
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                 &from)) {
    return LockResult::kLocked;
  }
  return GetLastError() == ERROR_LOCK_VIOLATION ? LockResult::kHeldElsewhere
                                                : LockResult::kUnavailable;
}

bool truncateFile(int descriptor, uint64_t length) {
  return _chsize_s(descriptor, static_cast<__int64>(length)) == 0;
}

bool closeFile(int descriptor) { return _close(descriptor) == 0 || errno == EINTR; }

bool flushToDisk(std::FILE* file) {
  // _commit is FlushFileBuffers on the descriptor's handle.
  return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

std::optional<size_t> readAt(std::FILE* file, uint64_t offset, void* bytes, size_t count) {
  // No read at an offset here: the stream is moved there first.
  if (_fseeki64(file, static_cast<__int64>(offset), SEEK_SET) != 0) return std::nullopt;
  const size_t got = std::fread(bytes, 1, count, file);
  if (got < count && std::ferror(file)) {
    std::clearerr(file);
    return std::nullopt;
  }
  return got;
}

std::optional<uint64_t> positionOf(std::FILE* file) {
  const __int64 at = _ftelli64(file);
  if (at < 0) return std::nullopt;
  return static_cast<uint64_t>(at);
}

bool seekTo(std::FILE* file, uint64_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool openPipe(int ends[2]) { return _pipe(ends, 64 * 1024, _O_BINARY) == 0; }

std::FILE* streamOf(int descriptor, bool forWriting) {
  return _fdopen(descriptor, forWriting ? "wb" : "rb");
}

}  // namespace marrowgate
