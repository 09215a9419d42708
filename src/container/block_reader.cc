#include "container/block_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/interruption.h"

namespace marrowgate {

namespace {

// The first block after a skip: a few headers' worth.
constexpr size_t kFirstSkippingBlockBytes = 512;

bool isRegularFile(std::FILE* file) {
  const std::optional<FileFacts> facts = factsOf(file);
  return facts && facts->regular();
}

}  // namespace

BlockReader::BlockReader(std::FILE* input, size_t blockBytes, size_t carryBytes)
    : input_(input),
      blockBytes_(std::max<size_t>(blockBytes, 1)),
      carryRoom_(carryBytes),
      nextBlockBytes_(blockBytes_) {
  // Memory the system hands out untouched costs nothing until it is read into.
  for (Buffer& buffer : buffers_) buffer.bytes = ByteBuffer(carryRoom_ + blockBytes_);
}

BlockReader::~BlockReader() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

BlockReader::Block BlockReader::next(const uint8_t* carry, size_t carryBytes) {
  const int wanted = held_ == 0 ? 1 : 0;
  Buffer& buffer = buffers_[wanted];
  bool filled;
  if (started_) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return buffer.state == State::kFilled || finished_; });
    filled = buffer.state == State::kFilled;
  } else {
    filled = !finished_;
    if (filled && !readInto(buffer)) finished_ = true;
  }
  if (!filled) {  // the input ended before this block
    buffer.got = 0;
    buffer.failed = false;
  }

  uint8_t* start = &buffer.bytes[carryRoom_ - carryBytes];
  if (carryBytes != 0) std::memcpy(start, carry, carryBytes);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_ >= 0) buffers_[held_].state = State::kFree;
    buffer.state = State::kHeld;
  }
  changed_.notify_all();
  held_ = wanted;

  // A file that fills its first block is read ahead from here on, unless
  // parts of it are to be skipped.
  if (!triedThread_ && !finished_ && !skipping_) {
    triedThread_ = true;
    if (isRegularFile(input_)) startReadingAhead(held_ == 0 ? 1 : 0);
  }
  return {start, carryBytes + buffer.got, buffer.failed};
}

bool BlockReader::allowSkipping() {
  if (held_ >= 0) return false;
  const std::optional<FileFacts> facts = factsOf(input_);
  if (!facts || !facts->regular()) return false;
  // Read where it stands now, by offset, so that a skip costs no call.
  const std::optional<uint64_t> at = positionOf(input_);
  if (!at) return false;
  filePosition_ = *at;
  skipping_ = true;
  inputBytes_ = facts->size;
  nextBlockBytes_ = std::min(kFirstSkippingBlockBytes, blockBytes_);
  return true;
}

bool BlockReader::skip(uint64_t bytes) {
  if (!skipping_) return false;
  nextBlockBytes_ = std::min(kFirstSkippingBlockBytes, blockBytes_);
  filePosition_ += bytes;
  return true;
}

bool BlockReader::readInto(Buffer& buffer) {
  buffer.got = 0;
  buffer.failed = false;
  // Skipping, a block is as long as asked for; it ends the input only when
  // it comes back shorter than that.
  const size_t wanted = skipping_ ? nextBlockBytes_ : blockBytes_;
  if (skipping_) nextBlockBytes_ = std::min(nextBlockBytes_ * 2, blockBytes_);
  if (skipping_) {
    while (buffer.got != wanted && interruption() == 0) {
      const std::optional<size_t> got = readAt(
          input_, filePosition_, &buffer.bytes[carryRoom_ + buffer.got], wanted - buffer.got);
      if (got && *got > 0) {
        buffer.got += *got;
        filePosition_ += *got;
      } else if (got) {
        break;
      } else if (errno != EINTR) {
        buffer.failed = true;
        break;
      }
    }
    return buffer.got == wanted;
  }
  // fread comes back short only at the end of the file or on an error. A
  // read cut short by a signal is taken up again, unless the signal asked
  // the run to stop: the block then ends with what had arrived.
  while (buffer.got != wanted && interruption() == 0) {
    buffer.got +=
        std::fread(&buffer.bytes[carryRoom_ + buffer.got], 1, wanted - buffer.got, input_);
    if (buffer.got == wanted || !std::ferror(input_)) break;
    if (errno != EINTR) {
      buffer.failed = true;
      break;
    }
    std::clearerr(input_);
  }
  return buffer.got == wanted;
}

void BlockReader::startReadingAhead(int first) {
  // The standard library reports a thread it cannot start with an exception,
  // and memory for the thread's state with another; without a thread, as
  // under a tight limit on memory or processes, the file is read on this
  // thread like a pipe. A browser's worker built without threads has no
  // second thread to start at all.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  (void)first;
#else
  try {
    thread_ = std::thread(&BlockReader::readAhead, this, first);
    started_ = true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
#endif
}

void BlockReader::readAhead(int first) {
  for (int index = first;; index ^= 1) {
    Buffer& buffer = buffers_[index];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || buffer.state == State::kFree; });
      if (stopping_) return;
    }
    const bool full = readInto(buffer);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      buffer.state = State::kFilled;
      if (!full) finished_ = true;
    }
    changed_.notify_all();
    if (!full) return;
  }
}

}  // namespace marrowgate
