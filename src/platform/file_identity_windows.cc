#include <io.h>
#include <windows.h>

#include "platform/file_identity.h"
#include "platform/utf8_path.h"

namespace marrowgate {

namespace {

std::optional<FileFacts> factsOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
    return std::nullopt;
  }
  FileFacts facts;
  facts.identity.device = information.dwVolumeSerialNumber;
  facts.identity.file =
      uint64_t{information.nFileIndexHigh} << 32 | uint64_t{information.nFileIndexLow};
  const DWORD notRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const DWORD type = GetFileType(handle);
  const bool regular = type == FILE_TYPE_DISK && (information.dwFileAttributes & notRegular) == 0;
  // A reparse point is seen only when it was not followed: a symbolic link
  // or a junction, which stands for a link here.
  if (regular) {
    facts.kind = FileKind::kRegular;
  } else if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    facts.kind = FileKind::kSymbolicLink;
  } else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    facts.kind = FileKind::kDirectory;
  } else if (type == FILE_TYPE_CHAR) {
    facts.kind = FileKind::kDevice;
  } else if (type == FILE_TYPE_PIPE) {
    facts.kind = FileKind::kPipe;
  }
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
  std::optional<FileFacts> facts = factsOfHandle(handle);
  if (!facts) {
    // A device (NUL, CON) or a pipe has no file information, but stands
    // at the name all the same.
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
      facts.emplace();
      facts->kind = type == FILE_TYPE_CHAR ? FileKind::kDevice : FileKind::kPipe;
    }
  }
  CloseHandle(handle);
  return facts;
}

std::optional<FileFacts> factsOf(std::FILE* file) { return factsOf(_fileno(file)); }

}  // namespace marrowgate
