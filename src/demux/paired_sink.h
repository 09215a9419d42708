// PairedSink hands every record the Demultiplexer accepts to two sinks (see
// demultiplexer.h), so that one read of the input serves both: a Writer,
// whose work is the run's, and a Watcher that only looks on, such as
// marrowgate-info's survey. The Writer's failures are the run's; the
// Watcher never fails.
//
// The Writer takes every payload, in place or in its own slot; the Watcher
// looks at each one there before the Writer gets it, since writing may reuse
// the slot. So a record the Writer then fails to write has been seen; the
// run ends there.

#ifndef MARROWGATE_DEMUX_PAIRED_SINK_H_
#define MARROWGATE_DEMUX_PAIRED_SINK_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "container/record_header.h"

namespace marrowgate {

template <typename Writer, typename Watcher>
class PairedSink {
 public:
  static_assert(Writer::needsPayload(typename Writer::Handle{}),
                "the Watcher sees the payloads the Writer reads: it must read all");

  // One stream's destination in each.
  struct Pair {
    typename Writer::Handle writer;
    typename Watcher::Handle watcher;
  };
  using Handle = Pair*;
  static constexpr uint32_t kInPlacePayloadBytes = Writer::kInPlacePayloadBytes;

  PairedSink(Writer& writer, Watcher& watcher) : writer_(writer), watcher_(watcher) {}

  Handle beginStream(size_t number) {
    const typename Writer::Handle writer = writer_.beginStream(number);
    if (writer == nullptr) return nullptr;
    return &pairs_.emplace_back(Pair{writer, watcher_.beginStream(number)});
  }
  static constexpr bool needsPayload(Handle) { return true; }
  uint8_t* payloadSlot(Handle pair, uint32_t payloadLength) {
    slot_ = writer_.payloadSlot(pair->writer, payloadLength);
    return slot_;
  }
  bool writeRecord(Handle pair, const RecordHeader& header) {
    watcher_.writeRecordFrom(pair->watcher, header, slot_);
    return writer_.writeRecord(pair->writer, header);
  }
  bool writeRecordFrom(Handle pair, const RecordHeader& header, const uint8_t* payload) {
    watcher_.writeRecordFrom(pair->watcher, header, payload);
    return writer_.writeRecordFrom(pair->writer, header, payload);
  }
  bool close(Handle pair) {
    watcher_.close(pair->watcher);
    return writer_.close(pair->writer);
  }
  bool confirmOutputs() {
    watcher_.confirmOutputs();
    return writer_.confirmOutputs();
  }
  bool settle() {
    if constexpr (requires { writer_.settle(); }) return writer_.settle();
    return true;
  }
  std::string failureMessage() const { return writer_.failureMessage(); }

 private:
  Writer& writer_;
  Watcher& watcher_;
  std::deque<Pair> pairs_;   // by stream; never moved
  uint8_t* slot_ = nullptr;  // where the Writer takes the next payload
};

}  // namespace marrowgate

#endif  // MARROWGATE_DEMUX_PAIRED_SINK_H_
