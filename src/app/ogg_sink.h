// OggSink is what the extractor's Demultiplexer hands its records to: every
// stream becomes an Ogg file, its pages built and written by StreamOutputs.

#ifndef MARROWGATE_APP_OGG_SINK_H_
#define MARROWGATE_APP_OGG_SINK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/stream_outputs.h"
#include "app/stream_writer.h"
#include "container/record_header.h"
#include "demux/demultiplexer.h"
#include "platform/file_identity.h"

namespace marrowgate {

class OggSink {
 public:
  using Handle = StreamWriter*;
  // A payload of this many bytes or more that lies whole in the reader's
  // block is written from there, in its own write call, rather than copied
  // into the stream's buffer: the copy would cost more than the call.
  static constexpr uint32_t kInPlacePayloadBytes = 16 * 1024;

  // `limits` bound the memory and the open files of the outputs; no output
  // may be the file `input`, the run's input, when given.
  explicit OggSink(const OutputLimits& limits = {},
                   std::optional<FileIdentity> input = std::nullopt)
      : outputs_(limits, input) {}

  // Creates the output file `name`; nullptr when that fails.
  Handle beginStream(std::string name) { return outputs_.create(std::move(name)); }
  // Every payload becomes a page.
  static constexpr bool needsPayload(Handle) { return true; }
  uint8_t* payloadSlot(Handle writer, uint32_t payloadLength) {
    return outputs_.payloadSlot(*writer, payloadLength);
  }
  bool writeRecord(Handle writer, const RecordHeader& header) {
    return outputs_.writeRecord(*writer, header);
  }
  bool writeRecordFrom(Handle writer, const RecordHeader& header, const uint8_t* payload) {
    return outputs_.writeRecordFrom(*writer, header, payload);
  }
  bool close(Handle writer) { return outputs_.close(*writer); }

  std::string failureMessage() const {
    const StreamOutputs::Failure& failure = outputs_.failure();
    switch (failure.kind) {
      case StreamOutputs::Failure::Kind::kCreating:
        return "error creating " + failure.output;
      case StreamOutputs::Failure::Kind::kWriting:
        return "error writing " + failure.output;
      case StreamOutputs::Failure::Kind::kOutOfMemory:
        break;
    }
    return kOutOfMemoryMessage;
  }

 private:
  StreamOutputs outputs_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_OGG_SINK_H_
