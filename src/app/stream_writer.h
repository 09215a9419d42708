// StreamWriter turns the records of one logical stream into Ogg pages and
// appends them to the stream's output file.
//
// Pages are built in place inside an output buffer and leave in large writes:
// the demultiplexer reads a record's payload straight into payloadSlot(), and
// writeRecord() lays the page header and lacing values in front of it. The
// slot's bytes count only once writeRecord() has accepted them, so a payload
// cut short by the end of the input never reaches the file.

#ifndef MARROWGATE_APP_STREAM_WRITER_H_
#define MARROWGATE_APP_STREAM_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "container/record_header.h"
#include "util/byte_buffer.h"

namespace marrowgate {

class StreamWriter {
 public:
  static constexpr size_t kDefaultBufferBytes = 256 * 1024;

  // Creates the output file `name`, truncating one that exists; check
  // isOpen(). `bufferBytes` is how much page data is gathered per write.
  explicit StreamWriter(std::string name, size_t bufferBytes = kDefaultBufferBytes);
  ~StreamWriter();

  StreamWriter(StreamWriter&& other) noexcept;
  StreamWriter& operator=(StreamWriter&&) = delete;
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  const std::string& name() const { return name_; }
  bool isOpen() const { return outputFile_ != nullptr; }
  // The sequence number the next page must carry.
  uint32_t pageSequence() const { return pageSequence_; }
  // Whether a page with the last flag has been written.
  bool endOfStream() const { return endOfStream_; }

  // Where the next page's `payloadLength` payload bytes go (at most
  // kMaxPayloadBytes). May write out gathered pages to make room; nullptr when
  // that write fails, and the file is then closed.
  uint8_t* payloadSlot(uint32_t payloadLength);

  // Completes the page whose payload was just placed in payloadSlot() with
  // the values of `header` and the current page sequence number.
  void writeRecord(const RecordHeader& header);

  // Writes out what is gathered and closes the file. False when that fails.
  // Closing a closed writer does nothing and succeeds.
  bool close();

 private:
  bool flush();
  void abandon();

  std::string name_;
  std::FILE* outputFile_;
  ByteBuffer pageBuffer_;    // gathered pages, then the page being built
  size_t gathered_ = 0;      // bytes of finished pages at the front
  uint32_t slotLength_ = 0;  // payload length of the page being built
  uint32_t pageSequence_ = 0;
  bool endOfStream_ = false;
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_STREAM_WRITER_H_
