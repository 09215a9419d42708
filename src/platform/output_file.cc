#include "platform/output_file.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/utf8_path.h"

namespace marrowgate {

OutputFile::OpenResult OutputFile::create(const OwnedFiles& owned, uint64_t emptiedHereUpTo) {
  needsEmptying_ = false;
  ownedAtName_ = nullptr;
  FileFacts opened;
  OpenResult result = openToCreate(OutputOpening::kCreate, opened);
  if (result != OpenResult::kOpened) return result;
  // Only a regular file is written.
  if (!opened.regular()) {
    discard();
    return OpenResult::kFailed;
  }
  // Never one of the run's own, reached by another name than its own: a
  // container still to be read, or an output written already. Asked before
  // the hard links below, so that such a name is not taken from it either.
  ownedAtName_ = owned.find(opened.identity);
  if (ownedAtName_ != nullptr) {
    discard();
    return OpenResult::kOwned;
  }
  if (opened.links > 1) {
    // Emptied, the file would be emptied under its other names too; they
    // keep it, and this name gets a file of its own. The name goes while
    // the lock is held, so that another run that opened the file by this
    // name takes its lock only once the name is another file's, and stops
    // there. A system that keeps an open file's names (Windows) has the
    // name removed after the close: another run that comes in between
    // finds the file as this one did, and only one of the two removes the
    // name and creates the new file.
    const bool removedWhileLocked = removeFile(name_);
    discard();
    if (!removedWhileLocked && !removeFile(name_)) return OpenResult::kFailed;
    result = openToCreate(OutputOpening::kCreateNew, opened);
    if (result != OpenResult::kOpened) return result;
  } else if (opened.size > emptiedHereUpTo) {
    needsEmptying_ = true;
  } else if (opened.size != 0 && !truncateFile(descriptor_, 0)) {
    discard();
    return OpenResult::kFailed;
  }
  identity_ = opened.identity;
  length_ = 0;
  return OpenResult::kOpened;
}

OutputFile::OpenResult OutputFile::reopen() {
  const OpenResult result = open(OutputOpening::kAppend);
  if (result != OpenResult::kOpened) return result;
  // Unchanged since it was closed: the same file, neither written nor cut.
  const std::optional<FileFacts> opened = factsOf(descriptor_);
  if (!opened || !opened->regular() || opened->identity != identity_ || opened->size != length_ ||
      opened->modified != closedModified_) {
    discard();
    return OpenResult::kFailed;
  }
  return OpenResult::kOpened;
}

OutputFile::OpenResult OutputFile::open(OutputOpening opening) {
  discard();
  descriptor_ = openOutput(name_, opening);
  openError_ = descriptor_ < 0 ? errno : 0;
  if (descriptor_ < 0) {
    return errno == EMFILE || errno == ENFILE ? OpenResult::kTooManyOpen : OpenResult::kFailed;
  }
  // Taken before anything is asked of the file, so that no other run
  // changes it from then on. Where the system keeps no locks, the run goes
  // on without, as it must on such a file system.
  if (lockFile(descriptor_) == LockResult::kHeldElsewhere) {
    discard();
    return OpenResult::kFailed;
  }
  return OpenResult::kOpened;
}

OutputFile::OpenResult OutputFile::openToCreate(OutputOpening opening, FileFacts& opened) {
  const OpenResult result = open(opening);
  if (result != OpenResult::kOpened) return result;
  // The file was opened by its name before the lock was taken: meanwhile
  // another run may have given the name a new file, leaving this one only
  // under its other names, which it must not empty.
  const std::optional<FileFacts> facts = factsOf(descriptor_);
  const std::optional<FileFacts> atName = factsAt(name_, false);
  if (!facts || !atName || atName->identity != facts->identity) {
    discard();
    return OpenResult::kFailed;
  }
  opened = *facts;
  return OpenResult::kOpened;
}

bool OutputFile::empty() {
  if (!needsEmptying_) return true;
  needsEmptying_ = false;
  if (descriptor_ >= 0 && truncateFile(descriptor_, 0)) return true;
  // Its old bytes are no pages of this run's: nothing may follow them.
  writeFailed_ = true;
  return false;
}

bool OutputFile::write(const uint8_t* bytes, size_t count) {
  if (writeFailed_ || !empty()) return false;
  if (descriptor_ < 0 || !writeAll(descriptor_, bytes, count)) return failWrite();
  length_ += count;
  return true;
}

bool OutputFile::write(const uint8_t* first, size_t firstCount, const uint8_t* second,
                       size_t secondCount) {
  if (writeFailed_ || !empty()) return false;
  if (descriptor_ < 0 || !writeAll(descriptor_, first, firstCount, second, secondCount)) {
    return failWrite();
  }
  length_ += firstCount + secondCount;
  return true;
}

bool OutputFile::failWrite() {
  writeFailed_ = true;
  if (descriptor_ >= 0 && !truncateFile(descriptor_, length_)) partialWrite_ = true;
  return false;
}

bool OutputFile::markLastWrite() {
  if (descriptor_ < 0) return true;
  const std::optional<FileFacts> facts = factsOf(descriptor_);
  if (!facts) return false;
  lastWriteModified_ = facts->modified;
  return true;
}

bool OutputFile::close() {
  if (descriptor_ < 0) return true;
  if (!empty()) {
    discard();
    return false;
  }
  // After the last write, what the close would ask of the file, confirm()
  // asks of the name at the end of the run, where every output is looked
  // up anyway: once is enough.
  if (lastWriteModified_) {
    closedModified_ = *lastWriteModified_;
    return closeFile(std::exchange(descriptor_, -1));
  }
  // Pages written into a file that has lost its name, removed or replaced
  // by another renamed over it, are pages lost; a file cut or written by
  // someone else holds other bytes than the run's. Asked of the open file,
  // as no name has to be looked up for that.
  const std::optional<FileFacts> facts = factsOf(descriptor_);
  const bool closed = closeFile(std::exchange(descriptor_, -1));
  if (!closed || !facts || facts->links == 0 || facts->size != length_) return false;
  // Written since the run's last write, even in place and to the same size.
  if (lastWriteModified_ && facts->modified != *lastWriteModified_) return false;
  closedModified_ = facts->modified;
  return true;
}

bool OutputFile::confirm() const {
  const std::optional<FileFacts> facts = factsAt(name_, false);
  return facts && facts->regular() && facts->identity == identity_ && facts->size == length_ &&
         facts->modified == closedModified_;
}

void OutputFile::discard() {
  if (descriptor_ >= 0) closeFile(std::exchange(descriptor_, -1));
}

}  // namespace marrowgate
