// StreamRegistry holds the bound streams, keyed by stream id in ascending
// order. The streams themselves belong to the Demultiplexer; `Stream` is its
// record of one stream.
//
// Records switch streams at almost every record when streams interleave, so
// finding a stream by id is one index into a table of every id there is; the
// ordered map serves walking the streams in order.

#ifndef MARROWGATE_DEMUX_STREAM_REGISTRY_H_
#define MARROWGATE_DEMUX_STREAM_REGISTRY_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "container/record_header.h"

namespace marrowgate {

template <typename Stream>
class StreamRegistry {
 public:
  using Map = std::map<uint16_t, Stream*>;

  StreamRegistry() : byId_(kStreamIdCount, nullptr) {}

  size_t size() const { return streams_.size(); }
  // The stream bound to `streamId`, or nullptr.
  Stream* find(uint16_t streamId) const { return byId_[streamId >> kStreamIdShift]; }
  bool contains(uint16_t streamId) const { return find(streamId) != nullptr; }

  // Binds `streamId`, which must not be bound yet, to `stream`.
  void bind(uint16_t streamId, Stream& stream) {
    streams_.emplace(streamId, &stream);
    byId_[streamId >> kStreamIdShift] = &stream;
  }

  typename Map::iterator begin() { return streams_.begin(); }
  typename Map::iterator end() { return streams_.end(); }
  typename Map::const_iterator begin() const { return streams_.begin(); }
  typename Map::const_iterator end() const { return streams_.end(); }

 private:
  Map streams_;
  std::vector<Stream*> byId_;  // indexed by stream id >> kStreamIdShift
};

}  // namespace marrowgate

#endif  // MARROWGATE_DEMUX_STREAM_REGISTRY_H_
