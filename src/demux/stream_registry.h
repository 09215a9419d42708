// StreamRegistry holds the bound streams, keyed by stream id in ascending
// order. The streams themselves belong to the Demultiplexer; `Stream` is its
// record of one stream.

#ifndef MARROWGATE_DEMUX_STREAM_REGISTRY_H_
#define MARROWGATE_DEMUX_STREAM_REGISTRY_H_

#include <cstddef>
#include <cstdint>
#include <map>

namespace marrowgate {

template <typename Stream>
class StreamRegistry {
 public:
  using Map = std::map<uint16_t, Stream*>;

  size_t size() const { return streams_.size(); }
  bool contains(uint16_t streamId) const { return streams_.count(streamId) != 0; }
  // The stream bound to `streamId`, which must be bound.
  Stream& at(uint16_t streamId) { return *streams_.at(streamId); }

  // Binds `streamId`, which must not be bound yet, to `stream`.
  void bind(uint16_t streamId, Stream& stream) { streams_.emplace(streamId, &stream); }

  typename Map::iterator begin() { return streams_.begin(); }
  typename Map::iterator end() { return streams_.end(); }
  typename Map::const_iterator begin() const { return streams_.begin(); }
  typename Map::const_iterator end() const { return streams_.end(); }

 private:
  Map streams_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_DEMUX_STREAM_REGISTRY_H_
