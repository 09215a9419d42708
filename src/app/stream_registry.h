// StreamRegistry holds the writers of the bound streams, keyed by stream id in
// ascending order. The writers themselves belong to StreamOutputs.

#ifndef MARROWGATE_APP_STREAM_REGISTRY_H_
#define MARROWGATE_APP_STREAM_REGISTRY_H_

#include <cstddef>
#include <cstdint>
#include <map>

#include "app/stream_writer.h"

namespace marrowgate {

class StreamRegistry {
 public:
  using Map = std::map<uint16_t, StreamWriter*>;

  size_t size() const { return writers_.size(); }
  bool contains(uint16_t streamId) const { return writers_.count(streamId) != 0; }
  // The writer bound to `streamId`, which must be bound.
  StreamWriter& at(uint16_t streamId) { return *writers_.at(streamId); }

  // Binds `streamId`, which must not be bound yet, to `writer`.
  void bind(uint16_t streamId, StreamWriter& writer) { writers_.emplace(streamId, &writer); }

  Map::iterator begin() { return writers_.begin(); }
  Map::iterator end() { return writers_.end(); }

 private:
  Map writers_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_STREAM_REGISTRY_H_
