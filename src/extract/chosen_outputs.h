// ChosenOutputs is marrowgate-extract's sink for the Demultiplexer: the
// extractor's own StreamOutputs for the outputs the user chose, and nothing
// for the others, whose records the demultiplexer still checks, their
// payloads skipped unread. It clears the progress line before StreamOutputs
// announces an output, remembers which outputs it wrote and which of them
// got their stream's last page, and moves the progress meter along as
// records pass.

#ifndef MARROWGATE_EXTRACT_CHOSEN_OUTPUTS_H_
#define MARROWGATE_EXTRACT_CHOSEN_OUTPUTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "container/record_reader.h"
#include "extract/output_list.h"
#include "extract/progress_meter.h"
#include "output/stream_outputs.h"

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
    bool ended = false;  // its stream's last page was handed over
  };

  ChosenOutputs(StreamOutputs& outputs, const OutputList& chosen, ProgressMeter& progress,
                const RecordReader& reader)
      : outputs_(outputs), chosen_(chosen), progress_(progress), reader_(reader) {}

  ChosenOutputs(const ChosenOutputs&) = delete;
  ChosenOutputs& operator=(const ChosenOutputs&) = delete;

  Handle beginStream(size_t number) {
    begun_ = number + 1;
    if (!chosen_.contains(number)) return &skipped_;
    progress_.clear();
    StreamWriter* writer = outputs_.beginStream(number);
    if (writer != nullptr) {
      written_.push_back(Written{number, outputs_.outputNameOf(writer), writer});
    }
    return writer;
  }

  bool needsPayload(Handle stream) const { return stream != &skipped_; }

  uint8_t* payloadSlot(Handle stream, uint32_t payloadLength) {
    return outputs_.payloadSlot(stream, payloadLength);
  }

  bool writeRecord(Handle stream, const RecordHeader& header) {
    countRecord();
    if (header.lastFlag != 0) markEnded(stream);
    return outputs_.writeRecord(stream, header);
  }

  bool writeRecordFrom(Handle stream, const RecordHeader& header, const uint8_t* payload) {
    countRecord();
    if (stream == &skipped_) return true;
    if (header.lastFlag != 0) markEnded(stream);
    return outputs_.writeRecordFrom(stream, header, payload);
  }

  bool close(Handle stream) { return stream == &skipped_ || outputs_.close(stream); }

  bool confirmOutputs() { return outputs_.confirmOutputs(); }
  bool settle() { return outputs_.settle(); }
  std::string failureMessage() const { return outputs_.failureMessage(); }

  // How many streams began, written or not.
  size_t streamsBegun() const { return begun_; }
  // The outputs created, in order.
  const std::vector<Written>& written() const { return written_; }

 private:
  // Records come by the million, and most lie in a block read at once: the
  // meter looks at the clock after each record that took in bytes from the
  // input, however large, and in between once in so many records, for a
  // block whose records are slow to write.
  static constexpr uint32_t kRecordsPerLook = 256;

  // The outputs are numbered by StreamOutputs in the order they began, as
  // `written_` holds them.
  void markEnded(StreamWriter* stream) {
    const size_t output = stream->output();
    if (output < written_.size() && written_[output].writer == stream) {
      written_[output].ended = true;
    }
  }

  void countRecord() {
    const uint64_t taken = reader_.bytesTaken();
    if (taken == lookedAtTaken_ && ++records_ % kRecordsPerLook != 0) return;
    lookedAtTaken_ = taken;
    progress_.update(reader_.offset());
  }

  StreamOutputs& outputs_;
  const OutputList& chosen_;
  ProgressMeter& progress_;
  const RecordReader& reader_;
  StreamWriter skipped_{0};  // the handle of every stream not written
  size_t begun_ = 0;
  uint32_t records_ = 0;
  uint64_t lookedAtTaken_ = 0;  // the reader's bytes taken when the meter last looked
  std::vector<Written> written_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_EXTRACT_CHOSEN_OUTPUTS_H_
