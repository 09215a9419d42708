// RecordReader walks a media stream container front to back: it skips filler
// words, decodes record headers and prints their diagnostics, reads payloads,
// and can step back over the header it has just returned so that the same
// record is read again.
//
// The input is read in large blocks by a BlockReader, ahead of the records
// being worked on. The few unread bytes at the end of a block are carried in
// front of the next, so a header is always decoded from bytes that lie whole
// in one block, and stepping back never touches the file.

#ifndef MARROWGATE_CONTAINER_RECORD_READER_H_
#define MARROWGATE_CONTAINER_RECORD_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "container/block_reader.h"
#include "container/record_header.h"
#include "platform/console.h"

namespace marrowgate {

class RecordReader {
 public:
  static constexpr size_t kDefaultBufferBytes = 1 << 20;
  // The least a skip moves past unread: fewer bytes cost less to read than
  // the seek and the small read after it. The fuzzers' build skips all it
  // can, so that their small inputs meet the skipping too.
#ifdef MARROWGATE_MIN_SKIPPED_BYTES
  static constexpr size_t kMinSkippedBytes = MARROWGATE_MIN_SKIPPED_BYTES;
#else
  static constexpr size_t kMinSkippedBytes = 32 * 1024;
#endif

  // Reads from `input`, which stays owned by the caller and is used by no one
  // else while the reader lives; prints diagnostics on `console`.
  // `bufferBytes` is the size of each read.
  RecordReader(std::FILE* input, Console& console, size_t bufferBytes = kDefaultBufferBytes);
  // Reads the container held whole in `bytes`, which outlive the reader, as
  // it would read a file holding them, with no read at all: so that a
  // container can be judged by the demultiplexer before it is written.
  RecordReader(std::span<const uint8_t> bytes, Console& console);

  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Reads the first block of input. False when the input cannot be read at
  // all, as when it names a directory; an empty input is readable.
  bool prime();

  // Before prime(): lets skipPayload() move past payloads on a regular file
  // without reading them. False when the input is no regular file; payloads
  // are then skipped by reading them.
  bool allowSkipping() { return blocks_.allowSkipping(); }

  // Before reading: keeps the uninterpreted words of every header read,
  // for headerWords(). Off, they cost a test per header.
  void keepHeaderWords() { keepWords_ = true; }
  // The uninterpreted words of the header readHeader returned last, when kept.
  const RecordHeaderWords& headerWords() const { return words_; }

  // The bytes read and not yet used: right after prime(), the input's first
  // block (of a regular file read with skipping allowed, its first 512
  // bytes), or all of a shorter input.
  std::span<const uint8_t> bytesAhead() const { return {bytes_ + position_, available()}; }

  // Why the input ended, once readHeader or readPayload has said it did.
  enum class InputEnd {
    kEndOfFile,    // a read found nothing more
    kReadError,    // a read failed
    kInterrupted,  // the run was asked to stop (see platform/interruption.h)
  };
  InputEnd inputEnd() const { return inputEnd_; }

  // Reads the next record header into `header`, skipping filler words, and
  // prints its diagnostics. False at the end of the input, including an input
  // that ends inside a filler word or a header.
  bool readHeader(RecordHeader& header) {
    // Most records start with a header that lies whole in the buffer.
    if (available() < kRecordHeaderBytes || decodeStreamId(&bytes_[position_]) == 0) {
      return readHeaderSlowly(header);
    }
    acceptHeader(header);
    return true;
  }

  // Steps back to the first byte of the header just returned by readHeader,
  // which must be the last call.
  void rewindHeader() { position_ -= kRecordHeaderBytes; }

  // The offset in the input of the next byte to be read: right after
  // readHeader, the end of the header returned; after readPayload, the end of
  // its payload. Counted only when the buffer is refilled, so that it costs
  // nothing per record.
  uint64_t offset() const { return discarded_ + position_; }
  // The bytes taken from the input so far, used or not.
  uint64_t bytesTaken() const { return discarded_ + end_; }

  // The `length` payload bytes that follow the header just returned, read
  // where they lie when they lie whole in the buffer; nullptr, having read
  // nothing, when they do not. They stay there until the next read.
  const uint8_t* payloadInBuffer(uint32_t length) {
    if (available() < length) return nullptr;
    const uint8_t* payload = &bytes_[position_];
    position_ += length;
    return payload;
  }

  // Moves past the `length` payload bytes that follow the header just
  // returned, reading them only where it must. False, exactly as readPayload
  // would be, when the input ends first.
  bool skipPayload(uint32_t length) {
    if (available() >= length) {
      position_ += length;
      return true;
    }
    return skipPayloadSlowly(length);
  }

  // Reads the `length` payload bytes that follow the header just returned into
  // `payload`. False when the input ends first; the input has then ended.
  bool readPayload(uint32_t length, uint8_t* payload) {
    if (available() < length) return readPayloadSlowly(length, payload);
    if (length != 0) std::memcpy(payload, &bytes_[position_], length);
    position_ += length;
    return true;
  }

 private:
  size_t available() const { return end_ - position_; }
  // Makes at least `count` unread bytes available in the buffer. False when
  // the input ends first.
  bool ensureAvailable(size_t count);
  // Moves on to the next block, carrying the unread bytes over in front of
  // it. False when nothing more could be read, or the run was asked to stop.
  bool refill();
  // readHeader and readPayload when the buffer must be refilled first, or
  // filler words skipped.
  bool readHeaderSlowly(RecordHeader& header);
  bool readPayloadSlowly(uint32_t length, uint8_t* payload);
  bool skipPayloadSlowly(uint32_t length);
  // Decodes the header at the read position, which lies whole in the buffer,
  // moves past it and prints its diagnostics.
  void acceptHeader(RecordHeader& header) {
    const uint8_t* bytes = &bytes_[position_];
    header = decodeRecordHeader(bytes);
    if (keepWords_) words_ = decodeRecordHeaderWords(bytes);
    position_ += kRecordHeaderBytes;
    // Flags are 0 or 1 and the two uninterpreted words 0 in almost every record.
    if ((header.firstFlag | header.lastFlag) > 1 ||
        (decodeFixed32(bytes + kReservedWord20Offset) |
         decodeFixed32(bytes + kReservedWord28Offset)) != 0) {
      printDiagnostics(bytes, header);
    }
  }
  void printDiagnostics(const uint8_t* header, const RecordHeader& decoded);

  Console& console_;
  BlockReader blocks_;
  const uint8_t* bytes_ = nullptr;  // the block being read
  size_t position_ = 0;             // first unread byte
  size_t end_ = 0;                  // one past the last byte of the block
  uint64_t discarded_ = 0;          // input bytes before the block
  bool inputEnded_ = false;
  bool keepWords_ = false;
  RecordHeaderWords words_;
  InputEnd inputEnd_ = InputEnd::kEndOfFile;
};

}  // namespace marrowgate

#endif  // MARROWGATE_CONTAINER_RECORD_READER_H_
