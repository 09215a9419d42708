/*
 * Works on paths as plain text, without looking at the disk; only caseFoldedName() goes through
 * UTF-16 and a system call.
 */
#include <windows.h>

#include <string>

#include "platform/path_names.h"
#include "platform/utf8_path.h"

namespace marrowgate {

std::string_view fileNameOf(std::string_view path) {
  const size_t separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string pathInFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // No separator after a drive: "C:" and "b.ms" give "C:b.ms", in the drive's current folder,
  // where "C:\b.ms" would be in its root.
  if (!path.empty() && path.back() != '/' && path.back() != '\\' && path.back() != ':') {
    path += '\\';
  }
  return path += name;
}

std::string comparablePath(std::string_view path) {
  std::string comparable(path);
  // Bytes of longer UTF-8 characters are all 0x80 or above, so neither test touches them.
  for (char& c : comparable) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return comparable;
}

std::string caseFoldedName(std::string_view name) {
  std::wstring wide = toUtf16(name);
  if (wide.empty()) return std::string(name);
  // Without LCMAP_LINGUISTIC_CASING the mapping is the file system's, the
  // same as CompareStringOrdinal's when it ignores case.
  const int length = static_cast<int>(wide.size());
  // Mapping in place is allowed for LCMAP_UPPERCASE, which keeps the length.
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, wide.data(),
                    length, nullptr, nullptr, 0) != length) {
    return std::string(name);
  }
  return toUtf8(wide);
}

bool namesFoldCase(const std::string&) { return true; }

}  // namespace marrowgate
