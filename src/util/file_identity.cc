/*
 * Asks the system about a file, by open descriptor or by name, and puts the answer into one
 * FileFacts. On each platform both ways end in the same converter, so facts taken by name can be
 * compared with facts taken from a descriptor. A failed query gives nullopt, never half-filled
 * facts. Modification times are in the platform's own unit and epoch, so they serve for comparison
 * on one platform only.
 */
#include "util/file_identity.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "util/utf8_path.h"
#else
#include <sys/stat.h>
#endif

namespace marrowgate {

#ifdef _WIN32

namespace {

std::optional<FileFacts> factsOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  // For a bad descriptor _get_osfhandle returns the value of INVALID_HANDLE_VALUE, so factsOf
  // relies on this test.
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
    return std::nullopt;
  }
  FileFacts facts;
  facts.identity.device = information.dwVolumeSerialNumber;
  facts.identity.file =
      uint64_t{information.nFileIndexHigh} << 32 | uint64_t{information.nFileIndexLow};
  // Counting a reparse point as not regular makes a symbolic link that was not followed come out
  // as lstat reports it on the other platforms.
  const DWORD notRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  facts.regular =
      GetFileType(handle) == FILE_TYPE_DISK && (information.dwFileAttributes & notRegular) == 0;
  facts.size = uint64_t{information.nFileSizeHigh} << 32 | uint64_t{information.nFileSizeLow};
  facts.modified = uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32 |
                   uint64_t{information.ftLastWriteTime.dwLowDateTime};
  facts.links = information.nNumberOfLinks;
  return facts;
}

}  // namespace

std::optional<FileFacts> factsOf(int descriptor) {
  return factsOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
}

std::optional<FileFacts> factsAt(const std::string& name, bool followLinks) {
  // Asking for no access at all opens anything, in use or not, and touches
  // nothing; a directory opens only with backup semantics.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle =
      CreateFileW(toUtf16(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileFacts> facts = factsOfHandle(handle);
  CloseHandle(handle);
  return facts;
}

#else

namespace {

FileFacts factsOfStatus(const struct stat& status) {
  FileFacts facts;
  facts.identity.device = static_cast<uint64_t>(status.st_dev);
  facts.identity.file = static_cast<uint64_t>(status.st_ino);
  facts.regular = S_ISREG(status.st_mode);
  facts.size = static_cast<uint64_t>(status.st_size);
  // Whole nanoseconds: 2 s and 5 ns give 2000000005. A time before 1970 wraps around as unsigned,
  // yet equal times still compare equal.
  facts.modified = static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
                   static_cast<uint64_t>(status.st_mtim.tv_nsec);
  facts.links = static_cast<uint64_t>(status.st_nlink);
  return facts;
}

}  // namespace

std::optional<FileFacts> factsOf(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return std::nullopt;
  return factsOfStatus(status);
}

std::optional<FileFacts> factsAt(const std::string& name, bool followLinks) {
  struct stat status;
  // lstat describes the link itself, so a link to a regular file is not regular unless links are
  // followed.
  const int result = followLinks ? stat(name.c_str(), &status) : lstat(name.c_str(), &status);
  if (result != 0) return std::nullopt;
  return factsOfStatus(status);
}

#endif

}  // namespace marrowgate
