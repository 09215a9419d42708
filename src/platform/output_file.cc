#include "platform/output_file.h"

#include <cerrno>
#include <utility>

namespace marrowgate {

OutputFile::OpenResult OutputFile::create(const std::optional<FileIdentity>& input) {
  const OpenResult result = open(OutputOpening::kCreate);
  if (result != OpenResult::kOpened) return result;
  // Only a regular file is written, and never the input, whose name may be
  // a hard link to it; it is emptied only then, and a new one is empty.
  const std::optional<FileFacts> opened = factsOf(descriptor_);
  if (!opened || !opened->regular() || (input && opened->identity == *input) ||
      (opened->size != 0 && !truncateFile(descriptor_, 0))) {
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
  if (descriptor_ >= 0) return OpenResult::kOpened;
  return errno == EMFILE || errno == ENFILE ? OpenResult::kTooManyOpen : OpenResult::kFailed;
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
  if (descriptor_ >= 0) truncateFile(descriptor_, length_);
  return false;
}

bool OutputFile::close() {
  if (descriptor_ < 0) return true;
  // Pages written into a file that has lost its name, removed or replaced
  // by another renamed over it, are pages lost. Asked of the open file, as
  // no name has to be looked up for that.
  const std::optional<FileFacts> facts = factsOf(descriptor_);
  const bool closed = closeFile(std::exchange(descriptor_, -1));
  if (!closed || !facts || facts->links == 0) return false;
  closedModified_ = facts->modified;
  return true;
}

void OutputFile::discard() {
  if (descriptor_ >= 0) closeFile(std::exchange(descriptor_, -1));
}

}  // namespace marrowgate
