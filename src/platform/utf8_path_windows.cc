#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/utf8_path.h"

namespace marrowgate {

std::wstring toUtf16(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring utf16(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, utf16.data(), length);
  return utf16;
}

std::string toUtf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

namespace {

// errno for the Windows error `error` of a file function that sets no errno.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// A name's last part holds at most this many UTF-16 units, on every file
// system Windows writes (NTFS, exFAT, FAT's long names).
constexpr size_t kMaxNameUnits = 255;

// Where the last part of `path` starts.
size_t lastPartStart(const std::string& path) {
  const size_t separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

bool nameTooLong(const std::string& path) {
  return toUtf16(path.substr(lastPartStart(path))).size() > kMaxNameUnits;
}

bool givePermissionsOf(const std::string&, std::FILE*) { return true; }

std::FILE* createUniqueBeside(const std::string& path, std::string* name) {
  // Windows has no mkstemp: the names are tried in turn, each created only
  // if nothing is there, as mkstemp does, the process id keeping two runs
  // apart. Characters from 36 make 2,176,782,336 names.
  constexpr char kCharacters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  constexpr int kAttempts = 100;
  // A name too long to take the seven characters more: a short name in the
  // same folder, which a rename still replaces `path` with.
  const size_t lastStart = lastPartStart(path);
  const std::string prefix = toUtf16(path.substr(lastStart)).size() + 7 > kMaxNameUnits
                                 ? path.substr(0, lastStart) + ".mg-"
                                 : path + ".";
  unsigned long long seed = static_cast<unsigned long long>(_getpid()) * 1000003u + GetTickCount();
  for (int attempt = 0; attempt < kAttempts; ++attempt, seed = seed * 6364136223846793005u + 1) {
    std::string candidate = prefix;
    for (int i = 0, shift = 16; i < 6; ++i, shift += 6)
      candidate += kCharacters[(seed >> shift) % 36];
    int descriptor = -1;
    const errno_t opened =
        _wsopen_s(&descriptor, toUtf16(candidate).c_str(),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (opened == EEXIST) continue;
    if (opened != 0) {
      errno = opened;
      return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
      const int error = errno;
      _close(descriptor);
      _wremove(toUtf16(candidate).c_str());
      errno = error;
      return nullptr;
    }
    *name = std::move(candidate);
    return file;
  }
  errno = EEXIST;
  return nullptr;
}

bool renameReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExW(toUtf16(from).c_str(), toUtf16(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  errno = errnoOf(GetLastError());
  return false;
}

bool removeFile(const std::string& path) { return _wremove(toUtf16(path).c_str()) == 0; }

std::FILE* openForReading(const std::string& path) {
  std::FILE* file = _wfopen(toUtf16(path).c_str(), L"rb");
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace marrowgate
