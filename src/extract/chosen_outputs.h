// ChosenOutputs is marrowgate-extract's sink for the Demultiplexer: the
// extractor's own StreamOutputs for the outputs the user chose, and nothing
// for the others, whose records the demultiplexer still checks, their
// payloads skipped unread. It says "Writing Ogg to" for each output it
// writes, as the extractor does, remembers which they are, and moves the
// progress meter along as records pass.

#ifndef MARROWGATE_EXTRACT_CHOSEN_OUTPUTS_H_
#define MARROWGATE_EXTRACT_CHOSEN_OUTPUTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/stream_outputs.h"
#include "container/record_reader.h"
#include "extract/output_list.h"
#include "extract/progress_meter.h"
#include "platform/console.h"
#include "util/printable_name.h"

namespace marrowgate {

class ChosenOutputs {
 public:
  using Handle = StreamWriter*;
  static constexpr uint32_t kInPlacePayloadBytes = StreamOutputs::kInPlacePayloadBytes;

  // One output written.
  struct Written {
    size_t number;
    std::string name;
    StreamWriter* writer;
  };

  ChosenOutputs(StreamOutputs& outputs, const OutputList& chosen, Console& console,
                ProgressMeter& progress, const RecordReader& reader)
      : outputs_(outputs),
        chosen_(chosen),
        console_(console),
        progress_(progress),
        reader_(reader) {}

  ChosenOutputs(const ChosenOutputs&) = delete;
  ChosenOutputs& operator=(const ChosenOutputs&) = delete;

  Handle beginStream(std::string name) {
    const size_t number = begun_++;
    if (!chosen_.contains(number)) return &skipped_;
    progress_.clear();
    console_.printLine("Writing Ogg to " + printableName(name));
    StreamWriter* writer = outputs_.beginStream(name);
    if (writer != nullptr) written_.push_back(Written{number, std::move(name), writer});
    return writer;
  }

  bool needsPayload(Handle stream) const { return stream != &skipped_; }

  uint8_t* payloadSlot(Handle stream, uint32_t payloadLength) {
    return outputs_.payloadSlot(stream, payloadLength);
  }

  bool writeRecord(Handle stream, const RecordHeader& header) {
    countRecord();
    return outputs_.writeRecord(stream, header);
  }

  bool writeRecordFrom(Handle stream, const RecordHeader& header, const uint8_t* payload) {
    countRecord();
    return stream == &skipped_ || outputs_.writeRecordFrom(stream, header, payload);
  }

  bool close(Handle stream) { return stream == &skipped_ || outputs_.close(stream); }

  bool confirmOutputs() { return outputs_.confirmOutputs(); }
  std::string failureMessage() const { return outputs_.failureMessage(); }

  // How many streams began, written or not.
  size_t streamsBegun() const { return begun_; }
  // The outputs created, in order.
  const std::vector<Written>& written() const { return written_; }

 private:
  // The clock is asked once in so many records: records come by the million.
  static constexpr uint32_t kRecordsPerLook = 256;

  void countRecord() {
    if (++records_ % kRecordsPerLook == 0) progress_.update(reader_.offset());
  }

  StreamOutputs& outputs_;
  const OutputList& chosen_;
  Console& console_;
  ProgressMeter& progress_;
  const RecordReader& reader_;
  StreamWriter skipped_{0};  // the handle of every stream not written
  size_t begun_ = 0;
  uint32_t records_ = 0;
  std::vector<Written> written_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_EXTRACT_CHOSEN_OUTPUTS_H_
