#include "container/record_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/interruption.h"
#include "util/number_format.h"

namespace marrowgate {

RecordReader::RecordReader(std::FILE* input, Console& console, size_t bufferBytes)
    : console_(console), blocks_(input, bufferBytes, kRecordHeaderBytes) {}

RecordReader::RecordReader(std::span<const uint8_t> bytes, Console& console)
    : console_(console),
      blocks_(nullptr, 1, 0),  // never asked for a block: the input has ended
      bytes_(bytes.data()),
      end_(bytes.size()),
      inputEnded_(true) {}

bool RecordReader::prime() {
  refill();
  return inputEnd_ != InputEnd::kReadError;
}

bool RecordReader::readHeaderSlowly(RecordHeader& header) {
  for (;;) {
    if (!ensureAvailable(kFillerWordBytes)) return false;
    if (decodeStreamId(&bytes_[position_]) != 0) break;
    position_ += kFillerWordBytes;
  }
  // A header cut short by the end of the input is dropped with it.
  if (!ensureAvailable(kRecordHeaderBytes)) return false;
  acceptHeader(header);
  return true;
}

bool RecordReader::readPayloadSlowly(uint32_t length, uint8_t* payload) {
  size_t copied = 0;
  while (copied < length) {
    if (available() == 0 && !refill()) return false;
    size_t chunk = std::min(available(), length - copied);
    std::memcpy(payload + copied, &bytes_[position_], chunk);
    position_ += chunk;
    copied += chunk;
  }
  return true;
}

bool RecordReader::skipPayloadSlowly(uint32_t length) {
  uint64_t rest = length - available();
  // Past the block, on a file that holds the whole payload, a rest worth a
  // system call of its own is never read. An input that ends inside the
  // payload is read to its end, as the extractor reads it, so that it ends
  // the same way.
  if (rest >= kMinSkippedBytes && offset() + length <= blocks_.inputBytes() && blocks_.skip(rest)) {
    position_ = end_;
    discarded_ += rest;
    return true;
  }
  rest = length;
  while (rest != 0) {
    if (available() == 0 && !refill()) return false;
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(available(), rest));
    position_ += chunk;
    rest -= chunk;
  }
  return true;
}

bool RecordReader::ensureAvailable(size_t count) {
  while (available() < count) {
    if (!refill()) return false;
  }
  return true;
}

bool RecordReader::refill() {
  if (inputEnded_) return false;
  // A stop asked for ends the input between two blocks: checked here, it
  // costs nothing per record.
  if (interruption() != 0) {
    inputEnded_ = true;
    inputEnd_ = InputEnd::kInterrupted;
    return false;
  }
  // Fewer than a header's bytes are ever left unread when a block runs out.
  const size_t unread = available();
  const BlockReader::Block block = blocks_.next(bytes_ + position_, unread);
  discarded_ += position_;
  bytes_ = block.bytes;
  position_ = 0;
  end_ = block.size;
  // A block cut short by an error ends the input once its bytes are used.
  if (block.failed) inputEnd_ = InputEnd::kReadError;
  if (block.size == unread) {
    inputEnded_ = true;
    if (inputEnd_ == InputEnd::kEndOfFile && interruption() != 0) {
      inputEnd_ = InputEnd::kInterrupted;
    }
  }
  return !inputEnded_;
}

void RecordReader::printDiagnostics(const uint8_t* header, const RecordHeader& decoded) {
  const uint32_t word20 = decodeFixed32(header + kReservedWord20Offset);
  const uint32_t word28 = decodeFixed32(header + kReservedWord28Offset);
  if (decoded.firstFlag > 1) console_.printLine("First flag = " + decimal(decoded.firstFlag));
  if (decoded.lastFlag > 1) console_.printLine("Last flag = " + decimal(decoded.lastFlag));
  if (word20 != 0) console_.printLine("head[20] = 0x" + hex(word20));
  if (word28 != 0) console_.printLine("head[28] = 0x" + hex(word28));
}

}  // namespace marrowgate
