// InputFile is the container being read, opened by UTF-8 path for reading in
// binary mode without stdio buffering (the reader asks for large blocks of its
// own), and closed however the run ends.

#ifndef MARROWGATE_PLATFORM_INPUT_FILE_H_
#define MARROWGATE_PLATFORM_INPUT_FILE_H_

#include <cstdio>
#include <string>

#include "platform/file_io.h"
#include "platform/utf8_path.h"

namespace marrowgate {

struct InputFile {
  explicit InputFile(const std::string& path) : file(openForReading(path)) {}
  ~InputFile() {
    if (file != nullptr) std::fclose(file);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The file's descriptor; the file must be open.
  int descriptor() const { return descriptorOf(file); }

  std::FILE* file;  // nullptr when the file could not be opened
};

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_INPUT_FILE_H_
