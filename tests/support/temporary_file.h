// A file of a test's own in the temporary folder, under a name no other file
// had: the native test program and an emulated one may run the same test at
// once. Removed, whatever it holds by then, when it goes.

#ifndef MARROWGATE_TESTS_SUPPORT_TEMPORARY_FILE_H_
#define MARROWGATE_TESTS_SUPPORT_TEMPORARY_FILE_H_

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/utf8_path.h"

namespace marrowgate::test {

class TemporaryFile {
 public:
  // An empty file, its name starting with `purpose`; path() is empty when
  // it could not be created.
  explicit TemporaryFile(const std::string& purpose) {
    std::string name;
    const std::filesystem::path beside = std::filesystem::temp_directory_path() / purpose;
    if (std::FILE* file = createUniqueBeside(beside.string(), &name)) {
      std::fclose(file);
      path_ = name;
    }
  }
  ~TemporaryFile() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_TEMPORARY_FILE_H_
