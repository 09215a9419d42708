// ByteBuffer is a fixed-size block of bytes that starts uninitialized.
//
// The tool's large buffers are always filled by a read or a page build before
// any byte of them is read, so zeroing them first would only touch every page
// of their memory, which for a small input costs more than the whole run.

#ifndef MARROWGATE_UTIL_BYTE_BUFFER_H_
#define MARROWGATE_UTIL_BYTE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace marrowgate {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(size_t size)
      : bytes_(new uint8_t[size]), size_(size) {}  // without (), the bytes stay as they are

  // A buffer of `size` bytes, or an empty one when there is no memory for it.
  static ByteBuffer tryCreate(size_t size) {
    ByteBuffer buffer;
    buffer.bytes_.reset(new (std::nothrow) uint8_t[size]);
    if (buffer.bytes_ != nullptr) buffer.size_ = size;
    return buffer;
  }

  ByteBuffer(ByteBuffer&& other) noexcept
      : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  uint8_t& operator[](size_t index) { return bytes_[index]; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

}  // namespace marrowgate

#endif  // MARROWGATE_UTIL_BYTE_BUFFER_H_
