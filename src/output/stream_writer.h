// StreamWriter is the page buffer of one logical stream: it turns the
// stream's records into Ogg pages and gathers them until they are written
// out to the stream's file.
//
// Pages are built in place: the demultiplexer reads a record's payload
// straight into payloadSlot(), and writeRecord() lays the page header and
// lacing values in front of it. The slot's bytes count only once
// writeRecord() has accepted them, so a payload cut short by the end of the
// input never reaches the file.
//
// A writer holds no memory of its own accord: StreamOutputs sizes its
// buffer and writes out its pages, sharing one memory budget among all
// streams.

#ifndef MARROWGATE_OUTPUT_STREAM_WRITER_H_
#define MARROWGATE_OUTPUT_STREAM_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include "container/record_header.h"
#include "ogg/page_builder.h"
#include "util/byte_buffer.h"

namespace marrowgate {

// The values of the page of the record `header`, besides its payload.
inline PageFields pageFieldsOf(const RecordHeader& header) {
  PageFields fields;
  fields.firstFlag = header.firstFlag;
  fields.lastFlag = header.lastFlag;
  fields.granulePosition = oggGranulePosition(header.granule);
  fields.pageSequence = header.sequenceNumber;
  return fields;
}

class StreamWriter {
 public:
  // The page buffer of output `output` (see OpenFileCache).
  explicit StreamWriter(size_t output) : output_(output) {}

  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // The output file the pages go to.
  size_t output() const { return output_; }

  // The finished pages not yet written to the file.
  const uint8_t* gatheredPages() const { return buffer_.data(); }
  size_t gatheredBytes() const { return gathered_; }
  // After the gathered pages were written out: the buffer is empty again.
  void clearGathered() { gathered_ = 0; }
  // Gives up the buffer with the gathered pages in it, for them to be
  // written out from there, and gathers again in `replacement` (of any
  // size, even none) from its start.
  ByteBuffer exchangeBuffer(ByteBuffer replacement) {
    gathered_ = 0;
    std::swap(buffer_, replacement);
    return replacement;
  }

  // Bytes of buffer held for gathering pages.
  size_t bufferBytes() const { return buffer_.size(); }
  // Whether the page of a `payloadLength` payload fits behind the gathered pages.
  bool hasRoomFor(uint32_t payloadLength) const {
    return buffer_.size() - gathered_ >= payloadOffset(payloadLength) + payloadLength;
  }
  // Moves the gathered pages into a new buffer of `bytes`, at least
  // gatheredBytes(); 0 gives the buffer up. False, the buffer unchanged,
  // when there is no memory for the new one.
  bool resizeBuffer(size_t bytes);

  // Where the next page's `payloadLength` payload bytes go; hasRoomFor() must
  // hold.
  uint8_t* payloadSlot(uint32_t payloadLength) {
    slotLength_ = payloadLength;
    return &buffer_[gathered_ + payloadOffset(payloadLength)];
  }
  // Completes the page whose payload was just placed in payloadSlot() with
  // the values of `header`, whose sequence number the demultiplexer has
  // checked to be the stream's next.
  void writeRecord(const RecordHeader& header) {
    gathered_ += sealPage(&buffer_[gathered_], slotLength_, pageFieldsOf(header));
  }

  // After its file failed: drops the gathered pages for good. A failed
  // writer is never written to again.
  void abandon() {
    gathered_ = 0;
    failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  size_t output_;
  bool failed_ = false;
  ByteBuffer buffer_;        // gathered pages, then the page being built
  size_t gathered_ = 0;      // bytes of finished pages at the front
  uint32_t slotLength_ = 0;  // payload length of the page being built
};

}  // namespace marrowgate

#endif  // MARROWGATE_OUTPUT_STREAM_WRITER_H_
