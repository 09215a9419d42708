// Making a folder, and the folders above it, by UTF-8 path.
//
// Headers alone, as folder_names.h: std::filesystem makes folders on every
// system.

#ifndef MARROWGATE_PLATFORM_FOLDER_MAKING_H_
#define MARROWGATE_PLATFORM_FOLDER_MAKING_H_

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/utf8_path.h"

namespace marrowgate {

enum class FolderMade {
  kThere,   // a folder was there already
  kMade,    // it was made now, with the folders above it that were missing
  kFailed,  // it could not be made, or something that is no folder is there
};

// Makes the folder at `path` and any folder above it that is missing. On
// kFailed, `error` holds the system's reason.
inline FolderMade makeFolders(const std::string& path, std::string* error) {
  namespace fs = std::filesystem;
#ifdef _WIN32
  const fs::path folder(toUtf16(path));
#else
  const fs::path folder(path);
#endif
  std::error_code failure;
  if (fs::is_directory(folder, failure)) return FolderMade::kThere;
  if (fs::create_directories(folder, failure)) return FolderMade::kMade;
  // Nothing to make after all: the first look failed, or another process
  // made it in between.
  if (!failure) return FolderMade::kThere;
  *error = failure.message();
  return FolderMade::kFailed;
}

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_FOLDER_MAKING_H_
