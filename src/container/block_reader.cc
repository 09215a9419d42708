#include "container/block_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/interruption.h"

namespace marrowgate {

namespace {

// The first block after a skip: a few headers' worth.
constexpr size_t kFirstSkippingBlockBytes = 512;
// The least first block of a pipe, unless it ends first.
constexpr size_t kLeastFirstBlockBytes = 512;

}  // namespace

BlockReader::BlockReader(std::FILE* input, size_t blockBytes, size_t carryBytes)
    : input_(input),
      blockBytes_(std::max<size_t>(blockBytes, 1)),
      carryRoom_(carryBytes),
      // Memory the system hands out untouched costs nothing until it is read into.
      buffers_{{ByteBuffer(carryRoom_ + blockBytes_)}, {}},
      nextBlockBytes_(blockBytes_) {}

BlockReader::~BlockReader() {
  if (!thread_.joinable()) return;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  bufferFree_.notifyOne();
  thread_.join();
}

BlockReader::Block BlockReader::next(const uint8_t* carry, size_t carryBytes) {
  started_ = true;
  if (readingAhead_) return nextReadAhead(carry, carryBytes);
  // The carried bytes leave the end of the block before the next is read
  // over it. After a block shorter than they are, they reach into the carry
  // room itself.
  Buffer& buffer = buffers_[0];
  copyCarry(buffer, carry, carryBytes);
  if (finished_) {  // the input ended before this block
    buffer.got = 0;
    buffer.failed = false;
  } else if (!readInto(buffer)) {
    finished_ = true;
  }
  // A file that fills its first block is read ahead from here on, unless
  // parts of it are to be skipped.
  if (!triedThread_ && !finished_ && !skipping_) {
    triedThread_ = true;
    startReadingAhead();
  }
  return handOut(buffer, carryBytes);
}

BlockReader::Block BlockReader::nextReadAhead(const uint8_t* carry, size_t carryBytes) {
  Buffer& buffer = buffers_[1 - held_];
  if (finished_) {  // the thread's last block was the end; it reads no more
    copyCarry(buffer, carry, carryBytes);
    buffer.got = 0;
    buffer.failed = false;
  } else {
    MutexLock lock(mutex_);
    while (!aheadRead_) {
      consumerWaiting_ = true;
      blockRead_.wait(mutex_);
      consumerWaiting_ = false;
    }
    aheadRead_ = false;
    // The carried bytes leave the held buffer before it goes back to be
    // read into. A block that came back short was the thread's last.
    copyCarry(buffer, carry, carryBytes);
    if (buffer.got == blockBytes_) {
      aheadFree_ = true;
      if (readerWaiting_) bufferFree_.notifyOne();
    } else {
      finished_ = true;
    }
  }
  held_ = 1 - held_;
  return handOut(buffer, carryBytes);
}

void BlockReader::copyCarry(Buffer& buffer, const uint8_t* carry, size_t carryBytes) {
  // From the same buffer the two may overlap.
  if (carryBytes != 0) std::memmove(&buffer.bytes[carryRoom_ - carryBytes], carry, carryBytes);
}

BlockReader::Block BlockReader::handOut(const Buffer& buffer, size_t carryBytes) const {
  return {buffer.bytes.data() + carryRoom_ - carryBytes, carryBytes + buffer.got, buffer.failed};
}

bool BlockReader::allowSkipping() {
  if (started_) return false;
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
  uint8_t* const block = &buffer.bytes[carryRoom_];
  // Skipping, a block is as long as asked for; it ends the input only when
  // it comes back shorter than that. Reads by offset leave the stream where
  // it stood.
  if (skipping_) {
    const size_t wanted = nextBlockBytes_;
    nextBlockBytes_ = std::min(nextBlockBytes_ * 2, blockBytes_);
    while (buffer.got != wanted && interruption() == 0) {
      const std::optional<size_t> got =
          readAt(input_, filePosition_, block + buffer.got, wanted - buffer.got);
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
  if (handsOnWhatCame()) return readWhatCameInto(buffer, block);
  // fread comes back short only at the end of the file or on an error. A
  // read cut short by a signal is taken up again, unless the signal asked
  // the run to stop: the block then ends with what had arrived.
  while (buffer.got != blockBytes_ && interruption() == 0) {
    buffer.got += std::fread(block + buffer.got, 1, blockBytes_ - buffer.got, input_);
    if (buffer.got == blockBytes_ || !std::ferror(input_)) break;
    if (errno != EINTR) {
      buffer.failed = true;
      break;
    }
    std::clearerr(input_);
  }
  return buffer.got == blockBytes_;
}

bool BlockReader::handsOnWhatCame() {
  if (inputKind_ == InputKind::kUnknown) {
    const std::optional<FileFacts> facts = factsOf(input_);
    // One the system cannot tell, as a pipe on Windows, is read as a pipe:
    // right for any input, at the cost of a call more a block.
    inputKind_ = facts && facts->regular() ? InputKind::kRegular : InputKind::kStream;
  }
  return inputKind_ == InputKind::kStream;
}

bool BlockReader::readWhatCameInto(Buffer& buffer, uint8_t* block) {
  // The first block holds enough to tell what the input is (a container,
  // an Ogg file, text), unless the input is shorter.
  const size_t least = firstBlock_ ? std::min(kLeastFirstBlockBytes, blockBytes_) : 1;
  firstBlock_ = false;
  while (buffer.got < least) {
    const std::optional<size_t> got =
        readWhatCame(descriptorOf(input_), block + buffer.got, blockBytes_ - buffer.got);
    if (got && *got > 0) {
      buffer.got += *got;
      continue;
    }
    // A stop ends the block with what had arrived.
    if (!got && errno != EINTR) buffer.failed = true;
    return false;
  }
  return true;
}

void BlockReader::startReadingAhead() {
  const std::optional<FileFacts> facts = factsOf(input_);
  if (!facts || !facts->regular()) return;
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
  // The standard library reports a thread it cannot start with an exception,
  // and memory for the thread's state with another; without a thread, or
  // without memory for the second buffer, the file is read on this thread
  // like a pipe. A browser's worker built without threads has no second
  // thread to start at all.
  buffers_[1].bytes = ByteBuffer::tryCreate(carryRoom_ + blockBytes_);
  if (buffers_[1].bytes.size() == 0) return;
  try {
    thread_ = std::thread(&BlockReader::readAhead, this);
    readingAhead_ = true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (!readingAhead_) buffers_[1].bytes = ByteBuffer();
#endif
}

void BlockReader::readAhead() {
  // The consumer holds the first buffer when the thread starts.
  for (int index = 1;; index = 1 - index) {
    const bool full = readInto(buffers_[index]);
    MutexLock lock(mutex_);
    aheadRead_ = true;
    if (consumerWaiting_) blockRead_.notifyOne();
    if (!full) return;
    while (!aheadFree_ && !stopping_) {
      readerWaiting_ = true;
      bufferFree_.wait(mutex_);
      readerWaiting_ = false;
    }
    if (stopping_) return;
    aheadFree_ = false;
  }
}

}  // namespace marrowgate
