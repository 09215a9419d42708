#include "app/stream_writer.h"

#include <algorithm>
#include <utility>

#include "ogg/page_builder.h"

namespace marrowgate {

StreamWriter::StreamWriter(std::string name, size_t bufferBytes)
    : name_(std::move(name)),
      outputFile_(std::fopen(name_.c_str(), "wb")),
      pageBuffer_(std::max(bufferBytes, kMaxPageBytes)) {
  // The writer gathers pages itself; a second buffer in stdio would only copy them again.
  if (outputFile_ != nullptr) std::setvbuf(outputFile_, nullptr, _IONBF, 0);
}

StreamWriter::~StreamWriter() { close(); }

StreamWriter::StreamWriter(StreamWriter&& other) noexcept
    : name_(std::move(other.name_)),
      outputFile_(std::exchange(other.outputFile_, nullptr)),
      pageBuffer_(std::move(other.pageBuffer_)),
      gathered_(other.gathered_),
      slotLength_(other.slotLength_),
      pageSequence_(other.pageSequence_),
      endOfStream_(other.endOfStream_) {}

uint8_t* StreamWriter::payloadSlot(uint32_t payloadLength) {
  const size_t pageLength = payloadOffset(payloadLength) + payloadLength;
  if (pageBuffer_.size() - gathered_ < pageLength && !flush()) return nullptr;
  slotLength_ = payloadLength;
  return &pageBuffer_[gathered_ + payloadOffset(payloadLength)];
}

void StreamWriter::writeRecord(const RecordHeader& header) {
  PageFields fields;
  fields.firstFlag = header.firstFlag;
  fields.lastFlag = header.lastFlag;
  fields.granule = header.granule;
  fields.pageSequence = pageSequence_;
  gathered_ += sealPage(&pageBuffer_[gathered_], slotLength_, fields);
  if (header.lastFlag != 0) endOfStream_ = true;
  ++pageSequence_;
}

bool StreamWriter::close() {
  if (outputFile_ == nullptr) return true;
  bool written = flush();
  if (outputFile_ == nullptr) return false;
  bool closed = std::fclose(outputFile_) == 0;
  outputFile_ = nullptr;
  return written && closed;
}

bool StreamWriter::flush() {
  if (outputFile_ == nullptr) return false;
  if (gathered_ != 0 && std::fwrite(pageBuffer_.data(), 1, gathered_, outputFile_) != gathered_) {
    abandon();
    return false;
  }
  gathered_ = 0;
  return true;
}

void StreamWriter::abandon() {
  std::fclose(outputFile_);
  outputFile_ = nullptr;
  gathered_ = 0;
}

}  // namespace marrowgate
