// OpenFileCache owns the output files of a run, one for each stream, named
// by number in the order they were added, and keeps account of which are
// open: at most `capacity` at once, and fewer when the system refuses a file
// sooner. It remembers the order in which open files were last used, so
// that when no more may be opened its owner can close the one left unused
// the longest (after writing out what it gathered for it).
//
// An output's file is created the first time it is opened and opened again,
// to append, every later time (see OutputFile). No output is created over a
// file the run owns, and each one created becomes the run's own.
//
// The order is a list threaded through the outputs' own entries, so that
// opening, using and closing files never allocates; only adding an output
// does.

#ifndef MARROWGATE_OUTPUT_OPEN_FILE_CACHE_H_
#define MARROWGATE_OUTPUT_OPEN_FILE_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "platform/output_file.h"
#include "platform/owned_files.h"

namespace marrowgate {

class OpenFileCache {
 public:
  // `capacity` files may be open at once; at least one always may. No output
  // may be one of `owned`, to which each output is added as it is created.
  OpenFileCache(size_t capacity, OwnedFiles& owned);

  OpenFileCache(const OpenFileCache&) = delete;
  OpenFileCache& operator=(const OpenFileCache&) = delete;

  // Adds the output file `name`, not created yet. Returns its number.
  size_t add(std::string name);

  const std::string& name(size_t output) const { return entries_[output].file.name(); }
  // Whether `output`'s file has been created.
  bool created(size_t output) const { return entries_[output].created; }
  bool isOpen(size_t output) const { return entries_[output].file.isOpen(); }
  // The bytes written whole into `output`'s file.
  uint64_t length(size_t output) const { return entries_[output].file.length(); }
  // Whether a failed write into `output`'s file could not be taken back.
  bool endsInPartialWrite(size_t output) const {
    return entries_[output].file.endsInPartialWrite();
  }

  // Why the system last refused to open `output`'s file (OutputFile::openError).
  int openError(size_t output) const { return entries_[output].file.openError(); }

  size_t capacity() const { return capacity_; }
  // Files open now.
  size_t size() const { return size_; }
  bool full() const { return size_ >= capacity_; }
  // Lowers the capacity to the number open now, for when the system refused
  // a file before the cache was full.
  void shrinkToSize() { capacity_ = size_ > 0 ? size_ : 1; }

  // Opens `output`'s closed file, creating it the first time (see
  // OutputFile::create for `emptiedHereUpTo`, and for the run's file found
  // at the name when that is refused); the cache must not be full.
  // It is then the most recently used.
  OutputFile::OpenResult open(size_t output, uint64_t emptiedHereUpTo = UINT64_MAX);
  // The open file of `output`, which becomes the most recently used.
  OutputFile& use(size_t output);
  // The output whose file was used the longest ago; the cache must not be empty.
  size_t leastRecentlyUsed() const { return oldest_; }
  // Closes `output`'s file. False when closing fails or the file has lost
  // its name or bytes. Closing a closed file succeeds.
  bool close(size_t output);
  // Closes `output`'s file for good, open or not: false when closing fails
  // or the file has lost its name or bytes. Later calls do nothing and
  // succeed.
  bool closeForGood(size_t output);
  // Whether `output`'s closed file, if created, is still at its name as the
  // run left it (OutputFile::confirm).
  bool confirm(size_t output) const;
  // Closes `output`'s file, if open, without asking anything more of it.
  void discard(size_t output);
  // The run's file found at `output`'s name when its creation was refused
  // with kOwned; nullptr otherwise.
  const OwnedFile* ownedAtName(size_t output) const { return entries_[output].file.ownedAtName(); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Entry {
    explicit Entry(std::string name) : file(std::move(name)) {}
    OutputFile file;
    bool created = false;
    bool closedForGood = false;
    uint32_t older = kNone;  // the open files' order of use
    uint32_t newer = kNone;
  };

  void linkAsNewest(size_t output);
  void unlink(size_t output);
  // Takes the closed `output` out of the count and the order.
  void forget(size_t output);

  OwnedFiles& owned_;
  size_t capacity_;
  size_t size_ = 0;
  std::deque<Entry> entries_;  // by output; never moved
  uint32_t oldest_ = kNone;    // least recently used
  uint32_t newest_ = kNone;
};

}  // namespace marrowgate

#endif  // MARROWGATE_OUTPUT_OPEN_FILE_CACHE_H_
