// OutputFile is one output file opened for writing, without a stdio buffer:
// its owner gathers whole pages and hands them over in large writes.
//
// A file may be closed and opened again many times during a run. It is
// created (and emptied) once, when its stream begins; every later open only
// appends, and fails if the file has gone, so that nothing already written is
// ever lost to a second truncation.

#ifndef MARROWGATE_UTIL_OUTPUT_FILE_H_
#define MARROWGATE_UTIL_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace marrowgate {

class OutputFile {
 public:
  enum class OpenResult {
    kOpened,
    kTooManyOpen,  // the process or the system has no descriptor to spare
    kFailed,
  };

  OutputFile() = default;
  ~OutputFile() { close(); }

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file `name`, emptying one that exists.
  OpenResult create(const std::string& name);
  // Opens the existing file `name` to append to it; never creates it.
  OpenResult openForAppend(const std::string& name);

  bool isOpen() const { return descriptor_ >= 0; }

  // Writes all `count` bytes. False on any failure.
  bool write(const uint8_t* bytes, size_t count);
  // Writes the `firstCount` bytes at `first`, then the `secondCount` at
  // `second`, with one system call where the system has one for that.
  bool write(const uint8_t* first, size_t firstCount, const uint8_t* second, size_t secondCount);

  // Closes the file. False when the system reports that closing failed.
  // Closing a closed file does nothing and succeeds.
  bool close();

 private:
  OpenResult open(const std::string& name, int flags);

  int descriptor_ = -1;
};

}  // namespace marrowgate

#endif  // MARROWGATE_UTIL_OUTPUT_FILE_H_
