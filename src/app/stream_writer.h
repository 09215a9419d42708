// StreamWriter turns the records of one logical stream into Ogg pages and
// gathers them for its output file.
//
// Pages are built in place: the demultiplexer reads a record's payload
// straight into payloadSlot(), and writeRecord() lays the page header and
// lacing values in front of it. The slot's bytes count only once
// writeRecord() has accepted them, so a payload cut short by the end of the
// input never reaches the file.
//
// A writer holds no memory and no open file of its own accord: StreamOutputs
// sizes its buffer, decides when its pages are written out, and opens and
// closes its file, sharing one memory budget and the process's descriptors
// among all streams.

#ifndef MARROWGATE_APP_STREAM_WRITER_H_
#define MARROWGATE_APP_STREAM_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "container/record_header.h"
#include "ogg/page_builder.h"
#include "platform/file_identity.h"
#include "platform/output_file.h"
#include "util/byte_buffer.h"

namespace marrowgate {

class StreamWriter {
 public:
  // The writer of output `name`, the `number`th writer of the run (from 0).
  StreamWriter(std::string name, size_t number) : number_(number), file_(std::move(name)) {}

  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  const std::string& name() const { return file_.name(); }
  size_t number() const { return number_; }

  // Bytes of finished pages not yet written to the file.
  size_t gatheredBytes() const { return gathered_; }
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
    gathered_ += sealPage(&buffer_[gathered_], slotLength_, pageFields(header));
  }

  // Writes the gathered pages, then the page of `header` whose payload lies
  // at `payload`, straight to the open file: a large payload goes out from
  // where it was read rather than through the buffer. False when that fails.
  bool writePage(const RecordHeader& header, const uint8_t* payload);

  bool fileOpen() const { return file_.isOpen(); }
  // Whether the output file has been created.
  bool created() const { return created_; }
  // Creates the output file the first time, and later opens it again to
  // append. No output may be the file `input`, the run's input.
  OutputFile::OpenResult openFile(const std::optional<FileIdentity>& input);
  // Writes the gathered pages to the open file. False when that fails.
  bool writeOut();
  // Closes the file; the gathered pages stay. False when closing fails or
  // the file is no longer at its name.
  bool closeFile() { return file_.close(); }
  // After a failed write: closes the file and drops the gathered pages for
  // good. A failed writer is never written to again.
  void abandon();
  bool failed() const { return failed_; }

 private:
  static PageFields pageFields(const RecordHeader& header) {
    PageFields fields;
    fields.firstFlag = header.firstFlag;
    fields.lastFlag = header.lastFlag;
    fields.granule = header.granule;
    fields.pageSequence = header.sequenceNumber;
    return fields;
  }

  size_t number_;
  OutputFile file_;
  bool created_ = false;  // whether the file has been created yet
  bool failed_ = false;
  ByteBuffer buffer_;        // gathered pages, then the page being built
  size_t gathered_ = 0;      // bytes of finished pages at the front
  uint32_t slotLength_ = 0;  // payload length of the page being built
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_STREAM_WRITER_H_
