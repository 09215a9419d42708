// ContainerInput is the container a run reads: the file opened by its path,
// and the RecordReader on it with its first block read. Every program that
// extracts opens its containers through it, and says the same when one
// cannot be read.

#ifndef MARROWGATE_CONTAINER_CONTAINER_INPUT_H_
#define MARROWGATE_CONTAINER_CONTAINER_INPUT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "container/record_reader.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"

namespace marrowgate {

// The line that says the container `path` cannot be opened or read.
std::string openingErrorMessage(const std::string& path);

class ContainerInput {
 public:
  // Opens `path`; the reader prints its diagnostics on `console`.
  ContainerInput(const std::string& path, Console& console)
      : file_(path), reader_(file_.file, console) {}

  ContainerInput(const ContainerInput&) = delete;
  ContainerInput& operator=(const ContainerInput&) = delete;

  // Reads the first block, after letting the reader move past payloads
  // unread when `skipping`. False when the file could not be opened or read:
  // a directory opens like a file on some systems but fails its first read.
  bool prime(bool skipping = false) {
    if (file_.file == nullptr) return false;
    if (skipping) reader_.allowSkipping();
    return reader_.prime();
  }

  RecordReader& reader() { return reader_; }
  const RecordReader& reader() const { return reader_; }

  // The file's identity, which no output of the run may have; none when the
  // system cannot tell it, or the file could not be opened.
  std::optional<FileIdentity> identity() const;
  // The file's length, when it is a regular file; 0 when not known (the
  // file could not be opened, say).
  uint64_t size() const;

 private:
  InputFile file_;
  RecordReader reader_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_CONTAINER_CONTAINER_INPUT_H_
