// OpenFileCache keeps account of which outputs have their file open, in the
// order they were last used, so that when no more files may be opened the
// one left unused the longest can be closed. Outputs are named by number.

#ifndef MARROWGATE_APP_OPEN_FILE_CACHE_H_
#define MARROWGATE_APP_OPEN_FILE_CACHE_H_

#include <algorithm>
#include <cstddef>
#include <list>
#include <vector>

namespace marrowgate {

class OpenFileCache {
 public:
  // `capacity` files may be open at once; at least one always may.
  explicit OpenFileCache(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

  size_t capacity() const { return capacity_; }
  size_t size() const { return order_.size(); }
  bool full() const { return order_.size() >= capacity_; }

  // Lowers the capacity to the number open now, for when the system refused
  // a file before the cache was full.
  void shrinkToSize() { capacity_ = std::max<size_t>(order_.size(), 1); }

  bool contains(size_t output) const {
    return output < positions_.size() && positions_[output] != order_.end();
  }

  // Records that `output`, which is not in the cache, has opened its file.
  void insert(size_t output) {
    if (output >= positions_.size()) positions_.resize(output + 1, order_.end());
    positions_[output] = order_.insert(order_.end(), output);
  }

  // Records a use of `output`, which is in the cache.
  void touch(size_t output) { order_.splice(order_.end(), order_, positions_[output]); }

  // Records that `output` has closed its file; nothing when it was not open.
  void erase(size_t output) {
    if (!contains(output)) return;
    order_.erase(positions_[output]);
    positions_[output] = order_.end();
  }

  // The output whose file was used the longest ago; the cache must not be empty.
  size_t leastRecentlyUsed() const { return order_.front(); }

 private:
  size_t capacity_;
  std::list<size_t> order_;                             // least recently used first
  std::vector<std::list<size_t>::iterator> positions_;  // by output; end() when closed
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_OPEN_FILE_CACHE_H_
