// The names in a folder, and how the system compares names: POSIX tells
// "A" from "a", Windows does not.
//
// Headers alone: std::filesystem lists a folder on every system, so no
// system file is needed beside this one, and only what lists folders
// (marrowgate-pack) compiles it.

#ifndef MARROWGATE_PLATFORM_FOLDER_NAMES_H_
#define MARROWGATE_PLATFORM_FOLDER_NAMES_H_

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/utf8_path.h"

namespace marrowgate {

// Whether two file names that differ in the case of letters name one file.
enum class NameCase { kSensitive, kInsensitive };

#ifdef _WIN32
constexpr NameCase kSystemNameCase = NameCase::kInsensitive;
#else
constexpr NameCase kSystemNameCase = NameCase::kSensitive;
#endif

// The name of every entry of the folder at the UTF-8 path `path`, files,
// folders and all, but "." and "..", in byte order, into `names`: whatever
// looks at them next says why one cannot be used, rather than its being
// left out unseen. False, with `error` the system's reason, when the folder
// cannot be read.
inline bool listFolder(const std::string& path, std::vector<std::string>* names,
                       std::string* error) {
  namespace fs = std::filesystem;
  names->clear();
  std::error_code failure;
  // The system's own form of a name, which is UTF-16 on Windows; a name
  // that is no valid UTF-16 becomes one that opens nothing (utf8_path.h).
#ifdef _WIN32
  fs::directory_iterator entry(fs::path(toUtf16(path)), failure);
#else
  fs::directory_iterator entry(fs::path(path), failure);
#endif
  for (; !failure && entry != fs::directory_iterator(); entry.increment(failure)) {
#ifdef _WIN32
    names->push_back(toUtf8(entry->path().filename().native()));
#else
    names->push_back(entry->path().filename().native());
#endif
  }
  if (failure) {
    names->clear();
    *error = failure.message();
    return false;
  }
  std::sort(names->begin(), names->end());
  return true;
}

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_FOLDER_NAMES_H_
