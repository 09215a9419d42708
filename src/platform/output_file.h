// OutputFile is one output file opened for writing, without a stdio buffer:
// its owner gathers whole pages and hands them over in large writes.
//
// An output is the file this run created, or nothing. It is created (and
// emptied) once, when its stream begins, and may then be closed and opened
// again many times during the run, each time only to append.
//
// While it is open it is the run's own: every opening takes the file's
// exclusive lock (file_io.h) and fails, writing nothing, when another
// opening holds it: another run's, or another output of this run's whose
// file was renamed to this name. Creating never follows a symbolic link at
// the name and never writes, or empties, anything but a regular file, nor
// a file the run owns (owned_files.h) under another name. A regular file that has other names
// too is not written through: this name is given a new file of its own,
// and the other names keep their bytes.
//
// The run knows what each file must hold: the bytes it wrote. Creating
// checks, once the lock is taken, that the name still holds the file
// locked; opening again checks that the file at the name is still the one
// created, unchanged since it was closed; closing checks that it still has
// a name and holds exactly what was written, unless markLastWrite() said
// the writing is over; confirm() checks the same of a closed file by its
// name, and, after markLastWrite(), that it was not written since. So whatever another process does
// to an output, by name or by link, the run finds out before it can call its outputs whole, but for
// one thing: a write in place, to the same size, by a process that takes no lock, while the run is
// still writing the file. (A write is seen by the file's modification time, which the system keeps
// to its own clock: one in the same tick as the run's last write may go unseen.) Nothing is ever
// written into a file that is not the output.
//
// Every write either lands whole or is taken back: after a write that fails,
// even in part, the file is cut back to the length it had before, so that it
// holds only what earlier writes handed over whole. When even the cutting
// back fails, the file is known to end in part of a write.

#ifndef MARROWGATE_PLATFORM_OUTPUT_FILE_H_
#define MARROWGATE_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/owned_files.h"

namespace marrowgate {

class OutputFile {
 public:
  enum class OpenResult {
    kOpened,
    kTooManyOpen,  // the process or the system has no descriptor to spare
    kOwned,        // the name holds a file the run owns: see ownedAtName()
    kFailed,
  };

  // The output file `name`, not created yet.
  explicit OutputFile(std::string name) : name_(std::move(name)) {}
  ~OutputFile() { discard(); }

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& name() const { return name_; }

  // Creates the file, emptying a regular file that is at the name, or
  // giving the name a new file when that one has other names. Fails,
  // leaving what is there untouched, when the name holds a symbolic link, a
  // directory, a FIFO or a device, when another opening holds the file's
  // lock, or when the name no longer holds the file once it is locked; and
  // with kOwned when it holds one of `owned`, the run's own files. A file
  // found holding more than `emptiedHereUpTo` bytes is left to empty(),
  // which must come next, so that the time the system takes to let its
  // bytes go may be spent on another thread.
  OpenResult create(const OwnedFiles& owned, uint64_t emptiedHereUpTo = UINT64_MAX);
  // The run's file that the last create() found at the name and refused
  // with kOwned; nullptr after any other outcome.
  const OwnedFile* ownedAtName() const { return ownedAtName_; }
  // The file created; only once create() succeeded.
  const FileIdentity& identity() const { return identity_; }
  // Whether create() left the file to empty().
  bool needsEmptying() const { return needsEmptying_; }
  // Empties the file that create() left holding its old bytes. False when
  // the system refuses: the file then holds them still, and refuses every
  // write.
  bool empty();
  // Opens the created file again to append to it. Fails, writing nothing,
  // when what is at the name now is not that file, as it was left, or when
  // another run holds its lock.
  OpenResult reopen();

  bool isOpen() const { return descriptor_ >= 0; }
  // The system's error number from the last opening the system refused; 0
  // when none was, as when the file was refused for what it is.
  int openError() const { return openError_; }
  // Writes all `count` bytes. False on any failure, the file then cut back
  // to its length before the call. After a write failed, every later one
  // fails at once, writing nothing: its pages would follow a gap.
  bool write(const uint8_t* bytes, size_t count);
  // Writes the `firstCount` bytes at `first`, then the `secondCount` at
  // `second`, with one system call where the system has one for that; on
  // failure, as write().
  bool write(const uint8_t* first, size_t firstCount, const uint8_t* second, size_t secondCount);
  // Whether a failed write could not be taken back, so that the file ends
  // in part of it.
  bool endsInPartialWrite() const { return partialWrite_; }
  // The bytes written whole into the file.
  uint64_t length() const { return length_; }

  // Notes, after the file's last write, when the file was last modified,
  // so that close() finds any write after it. False when the system cannot
  // say.
  bool markLastWrite();
  // Closes the file. False when the system reports that closing failed,
  // when the file has lost its name (removed, or replaced by a rename), or
  // when it does not hold exactly the bytes written. After markLastWrite()
  // only the first is asked: confirm() then finds the rest, and any write
  // since markLastWrite(). Closing a closed file does nothing and succeeds.
  bool close();
  // Whether the closed file at the name is still the one created, as the
  // last close left it.
  bool confirm() const;
  // Closes the file, if open, without asking anything more of it.
  void discard();

 private:
  OpenResult open(OutputOpening opening);
  // Opens the name to create the file, and checks that once locked the
  // file is still the one at the name; `opened` then holds its facts.
  OpenResult openToCreate(OutputOpening opening, FileFacts& opened);
  // After a failed write: cuts the file back to the bytes written whole.
  bool failWrite();

  std::string name_;
  int descriptor_ = -1;
  FileIdentity identity_;                      // the file created, once it is
  const OwnedFile* ownedAtName_ = nullptr;     // see ownedAtName()
  uint64_t length_ = 0;                        // bytes written whole
  uint64_t closedModified_ = 0;                // the file's last modification when last closed
  std::optional<uint64_t> lastWriteModified_;  // its modification after the last write
  bool partialWrite_ = false;
  bool writeFailed_ = false;
  bool needsEmptying_ = false;  // see create()
  int openError_ = 0;
};

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_OUTPUT_FILE_H_
