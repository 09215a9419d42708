/*
 * Opens, closes and orders the outputs' files. A successful open() links the entry at the newest
 * end and counts it, and close() and discard() undo both through forget(), so size_ is the number
 * of linked entries. use() only moves an entry within the order.
 */
#include "output/open_file_cache.h"

#include <utility>

namespace marrowgate {

OpenFileCache::OpenFileCache(size_t capacity, OwnedFiles& owned)
    : owned_(owned), capacity_(capacity > 0 ? capacity : 1) {}

size_t OpenFileCache::add(std::string name) {
  entries_.emplace_back(std::move(name));
  return entries_.size() - 1;
}

OutputFile::OpenResult OpenFileCache::open(size_t output, uint64_t emptiedHereUpTo) {
  Entry& entry = entries_[output];
  const OutputFile::OpenResult result =
      entry.created ? entry.file.reopen() : entry.file.create(owned_, emptiedHereUpTo);
  // A refused open leaves the order, the count and `created` untouched, so the caller may close
  // another file and try again.
  if (result != OutputFile::OpenResult::kOpened) return result;
  if (!entry.created) {
    owned_.add(entry.file.identity(), OwnedFile::Kind::kOutput, entry.file.name());
    entry.created = true;
  }
  linkAsNewest(output);
  ++size_;
  return result;
}

OutputFile& OpenFileCache::use(size_t output) {
  if (newest_ != output) {
    unlink(output);
    linkAsNewest(output);
  }
  return entries_[output].file;
}

bool OpenFileCache::close(size_t output) {
  OutputFile& file = entries_[output].file;
  if (!file.isOpen()) return true;
  const bool closed = file.close();
  // Even a failed close gives up the entry's place.
  forget(output);
  return closed;
}

bool OpenFileCache::closeForGood(size_t output) {
  Entry& entry = entries_[output];
  if (entry.closedForGood) return true;
  // Set before closing, so a failure is reported once and later calls succeed.
  entry.closedForGood = true;
  return close(output);
}

bool OpenFileCache::confirm(size_t output) const {
  const Entry& entry = entries_[output];
  return !entry.created || entry.file.confirm();
}

void OpenFileCache::discard(size_t output) {
  OutputFile& file = entries_[output].file;
  if (!file.isOpen()) return;
  file.discard();
  forget(output);
}

void OpenFileCache::forget(size_t output) {
  unlink(output);
  --size_;
}

// With 2 then 0 open, linking 1 sets 0's newer to 1; in an empty list it becomes oldest_ too.
void OpenFileCache::linkAsNewest(size_t output) {
  const auto index = static_cast<uint32_t>(output);
  entries_[index].older = newest_;
  entries_[index].newer = kNone;
  (newest_ == kNone ? oldest_ : entries_[newest_].newer) = index;
  newest_ = index;
}

// `output` must be linked: a never-opened entry has kNone on both sides, so unlinking it would
// clear oldest_ and newest_ and lose the list.
void OpenFileCache::unlink(size_t output) {
  const Entry& entry = entries_[output];
  (entry.older == kNone ? oldest_ : entries_[entry.older].newer) = entry.newer;
  (entry.newer == kNone ? newest_ : entries_[entry.newer].older) = entry.older;
}

}  // namespace marrowgate
