/*
 * Reallocates a writer's page buffer, holding old and new together until the gathered pages are
 * copied.
 */
#include "output/stream_writer.h"

#include <cstring>
#include <utility>

namespace marrowgate {

bool StreamWriter::resizeBuffer(size_t bytes) {
  if (bytes == 0) {
    buffer_ = ByteBuffer();
    return true;
  }
  ByteBuffer resized = ByteBuffer::tryCreate(bytes);
  if (resized.size() != bytes) return false;
  // Only finished pages move; payload bytes already placed in the slot are lost.
  if (gathered_ != 0) std::memcpy(resized.data(), buffer_.data(), gathered_);
  buffer_ = std::move(resized);
  return true;
}

}  // namespace marrowgate
