// OutputFile is one output file opened for writing, without a stdio buffer:
// its owner gathers whole pages and hands them over in large writes.
//
// An output is the file this run created, or nothing. It is created (and
// emptied) once, when its stream begins, and may then be closed and opened
// again many times during the run, each time only to append. Creating never
// follows a symbolic link at the name and never writes, or empties, anything
// but a regular file, nor the run's own input under another name; opening
// again checks that the file at the name is still the one created, unchanged
// since; closing checks that it still has a name. Whatever fails, nothing is
// written into a file that is not the output.
//
// Every write either lands whole or is taken back: after a write that fails,
// even in part, the file is cut back to the length it had before, so that it
// holds only what earlier writes handed over whole.

#ifndef MARROWGATE_PLATFORM_OUTPUT_FILE_H_
#define MARROWGATE_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_identity.h"
#include "platform/file_io.h"

namespace marrowgate {

class OutputFile {
 public:
  enum class OpenResult {
    kOpened,
    kTooManyOpen,  // the process or the system has no descriptor to spare
    kFailed,
  };

  // The output file `name`, not created yet.
  explicit OutputFile(std::string name) : name_(std::move(name)) {}
  ~OutputFile() { discard(); }

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& name() const { return name_; }

  // Creates the file, emptying a regular file that is at the name. Fails,
  // leaving what is there untouched, when the name holds a symbolic link, a
  // directory, a FIFO or a device, or the file `input` (the run's input).
  OpenResult create(const std::optional<FileIdentity>& input);
  // Opens the created file again to append to it. Fails, writing nothing,
  // when what is at the name now is not that file.
  OpenResult reopen();

  bool isOpen() const { return descriptor_ >= 0; }

  // Writes all `count` bytes. False on any failure, the file then cut back
  // to its length before the call.
  bool write(const uint8_t* bytes, size_t count);
  // Writes the `firstCount` bytes at `first`, then the `secondCount` at
  // `second`, with one system call where the system has one for that; on
  // failure, as write().
  bool write(const uint8_t* first, size_t firstCount, const uint8_t* second, size_t secondCount);

  // Closes the file. False when the system reports that closing failed, or
  // when the file has lost its name (removed, or replaced by a rename).
  // Closing a closed file does nothing and succeeds.
  bool close();
  // Closes the file, if open, without asking anything more of it.
  void discard();

 private:
  OpenResult open(OutputOpening opening);
  // After a failed write: cuts the file back to the bytes written whole.
  bool failWrite();

  std::string name_;
  int descriptor_ = -1;
  FileIdentity identity_;        // the file created, once it is
  uint64_t length_ = 0;          // bytes written whole
  uint64_t closedModified_ = 0;  // the file's last modification when last closed
};

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_OUTPUT_FILE_H_
