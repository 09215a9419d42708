// OpenFileCache keeps account of which outputs have their file open, in the
// order they were last used, so that when no more files may be opened the
// one left unused the longest can be closed. Outputs are named by number.
//
// The order is a list threaded through one table indexed by output, sized
// for every output a run can have when the cache is made: keeping account
// never allocates, so it cannot fail halfway when memory runs out.

#ifndef MARROWGATE_APP_OPEN_FILE_CACHE_H_
#define MARROWGATE_APP_OPEN_FILE_CACHE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace marrowgate {

class OpenFileCache {
 public:
  // `capacity` files may be open at once; at least one always may. Room is
  // made for `outputs` outputs up front.
  OpenFileCache(size_t capacity, size_t outputs)
      : capacity_(std::max<size_t>(capacity, 1)), links_(outputs) {}

  size_t capacity() const { return capacity_; }
  size_t size() const { return size_; }
  bool full() const { return size_ >= capacity_; }

  // Lowers the capacity to the number open now, for when the system refused
  // a file before the cache was full.
  void shrinkToSize() { capacity_ = std::max<size_t>(size_, 1); }

  bool contains(size_t output) const { return output < links_.size() && links_[output].open; }

  // Records that `output`, which is not in the cache, has opened its file.
  void insert(size_t output) {
    if (output >= links_.size()) links_.resize(output + 1);
    links_[output].open = true;
    linkAsNewest(output);
    ++size_;
  }

  // Records a use of `output`, which is in the cache.
  void touch(size_t output) {
    unlink(output);
    linkAsNewest(output);
  }

  // Records that `output` has closed its file; nothing when it was not open.
  void erase(size_t output) {
    if (!contains(output)) return;
    unlink(output);
    links_[output].open = false;
    --size_;
  }

  // The output whose file was used the longest ago; the cache must not be empty.
  size_t leastRecentlyUsed() const { return oldest_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Links {
    uint32_t older = kNone;
    uint32_t newer = kNone;
    bool open = false;
  };

  void linkAsNewest(size_t output) {
    const auto index = static_cast<uint32_t>(output);
    links_[index].older = newest_;
    links_[index].newer = kNone;
    (newest_ == kNone ? oldest_ : links_[newest_].newer) = index;
    newest_ = index;
  }
  void unlink(size_t output) {
    const Links& links = links_[output];
    (links.older == kNone ? oldest_ : links_[links.older].newer) = links.newer;
    (links.newer == kNone ? newest_ : links_[links.newer].older) = links.older;
  }

  size_t capacity_;
  size_t size_ = 0;
  std::vector<Links> links_;  // by output
  uint32_t oldest_ = kNone;   // least recently used
  uint32_t newest_ = kNone;
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_OPEN_FILE_CACHE_H_
