/*
 * Handles paths as text alone, without asking the file system.
 */
#include "platform/path_names.h"

namespace marrowgate {

std::string_view fileNameOf(std::string_view path) {
  const size_t separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string pathInFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // A backslash after "C:" would turn the drive's current folder into its root.
  if (!path.empty() && path.back() != '/' && path.back() != '\\' && path.back() != ':') {
    path += '\\';
  }
  return path += name;
}

std::string comparablePath(std::string_view path) {
  std::string comparable(path);
  for (char& c : comparable) {
    if (c == '/') c = '\\';
    // Bytes of UTF-8 letters beyond ASCII stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return comparable;
}

}  // namespace marrowgate
