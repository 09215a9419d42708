#include "app/stream_writer.h"

#include <cstring>

#include "ogg/page_builder.h"

namespace marrowgate {

bool StreamWriter::resizeBuffer(size_t bytes) {
  if (bytes == 0) {
    buffer_ = ByteBuffer();
    return true;
  }
  ByteBuffer resized = ByteBuffer::tryCreate(bytes);
  if (resized.size() != bytes) return false;
  if (gathered_ != 0) std::memcpy(resized.data(), buffer_.data(), gathered_);
  buffer_ = std::move(resized);
  return true;
}

OutputFile::OpenResult StreamWriter::openFile(const std::optional<FileIdentity>& input) {
  if (created_) return file_.reopen();
  const OutputFile::OpenResult result = file_.create(input);
  created_ = result == OutputFile::OpenResult::kOpened;
  return result;
}

bool StreamWriter::writeOut() {
  if (gathered_ != 0 && !file_.write(buffer_.data(), gathered_)) return false;
  gathered_ = 0;
  return true;
}

bool StreamWriter::writePage(const RecordHeader& header, const uint8_t* payload) {
  if (!writeOut()) return false;
  uint8_t pageHeader[kPageHeaderBytes + kMaxLacingValues];
  const size_t headerLength =
      buildPageHeader(pageHeader, payload, header.payloadLength, pageFields(header));
  return file_.write(pageHeader, headerLength, payload, header.payloadLength);
}

void StreamWriter::abandon() {
  file_.discard();
  gathered_ = 0;
  failed_ = true;
}

}  // namespace marrowgate
