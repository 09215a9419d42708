#include "platform/output_file.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/utf8_path.h"

namespace marrowgate {

OutputFile::OpenResult OutputFile::create(const std::optional<FileIdentity>& input) {
  OpenResult result = open(OutputOpening::kCreate);
  if (result != OpenResult::kOpened) return result;
  // Only a regular file is written, and never the input, whose name may be
  // a hard link to it.
  std::optional<FileFacts> opened = factsOf(descriptor_);
  if (!opened || !opened->regular() || (input && opened->identity == *input)) {
    discard();
    return OpenResult::kFailed;
  }
  if (opened->links > 1) {
    // Emptied, the file would be emptied under its other names too; they
    // keep it, and this name gets a file of its own. A file that is open
    // may not lose a name on every system, so the lock goes first; another
    // run that comes in between finds the same, and only one of the two
    // creates the new file.
    discard();
    if (!removeFile(name_)) return OpenResult::kFailed;
    result = open(OutputOpening::kCreateNew);
    if (result != OpenResult::kOpened) return result;
    opened = factsOf(descriptor_);
    if (!opened) {
      discard();
      return OpenResult::kFailed;
    }
  } else if (opened->size != 0 && !truncateFile(descriptor_, 0)) {
    discard();
    return OpenResult::kFailed;
  }
  identity_ = opened->identity;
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

bool OutputFile::write(const uint8_t* bytes, size_t count) {
  if (descriptor_ < 0 || !writeAll(descriptor_, bytes, count)) return failWrite();
  length_ += count;
  return true;
}

bool OutputFile::write(const uint8_t* first, size_t firstCount, const uint8_t* second,
                       size_t secondCount) {
  if (descriptor_ < 0 || !writeAll(descriptor_, first, firstCount, second, secondCount)) {
    return failWrite();
  }
  length_ += firstCount + secondCount;
  return true;
}

bool OutputFile::failWrite() {
  if (descriptor_ >= 0 && !truncateFile(descriptor_, length_)) partialWrite_ = true;
  return false;
}

bool OutputFile::close() {
  if (descriptor_ < 0) return true;
  // Pages written into a file that has lost its name, removed or replaced
  // by another renamed over it, are pages lost; a file cut or written by
  // someone else holds other bytes than the run's. Asked of the open file,
  // as no name has to be looked up for that.
  const std::optional<FileFacts> facts = factsOf(descriptor_);
  const bool closed = closeFile(std::exchange(descriptor_, -1));
  if (!closed || !facts || facts->links == 0 || facts->size != length_) return false;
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
