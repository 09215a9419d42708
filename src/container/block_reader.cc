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

}  // namespace

BlockReader::BlockReader(std::FILE* input, size_t blockBytes, size_t carryBytes,
                         ReadAhead readAhead)
    : input_(input),
      blockBytes_(std::max<size_t>(blockBytes, 1)),
      carryRoom_(carryBytes),
      readAhead_(readAhead),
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
  bufferFree_.notify_one();
  thread_.join();
}

BlockReader::Block BlockReader::next(const uint8_t* carry, size_t carryBytes) {
  if (mapping_.mapped()) {
    if (mappedUpTo_ < mapping_.length() || finished_) return nextMapped(carryBytes);
    // Handed out as far as the file went when it was mapped: the rest, if it
    // has grown since, is read from there, and the mapping goes once the
    // carried bytes are out of it.
    byOffset_ = true;
    filePosition_ = mapping_.length();
  }
  const int wanted = (held_ + 1) % ringSize_;
  Buffer& buffer = buffers_[wanted];
  bool filled;
  if (started_) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (filled_ == 0 && !finished_) {
      consumerWaiting_ = true;
      blockRead_.wait(lock);
      consumerWaiting_ = false;
    }
    filled = filled_ != 0;
    if (filled) --filled_;
    // The carried bytes leave the held buffer before it goes back to be
    // read into; a reader out of room hears of it once half the ring is free.
    copyCarry(buffer, carry, carryBytes);
    if (held_ >= 0 && ++free_ >= ringSize_ / 2 && readerWaiting_) bufferFree_.notify_one();
  } else {
    filled = !finished_;
    if (filled && !readInto(buffer)) finished_ = true;
    copyCarry(buffer, carry, carryBytes);
    mapping_.unmap();
  }
  if (!filled) {  // the input ended before this block
    buffer.got = 0;
    buffer.failed = false;
  }
  held_ = wanted;

  // A file that fills its first block is read ahead from here on, unless
  // parts of it are to be skipped.
  if (!triedThread_ && !finished_ && !skipping_) {
    triedThread_ = true;
    const std::optional<FileFacts> facts = factsOf(input_);
    if (facts && facts->regular() && !startMapping(facts->size)) startReadingAhead();
  }
  return {&buffer.bytes[carryRoom_ - carryBytes], carryBytes + buffer.got, buffer.failed};
}

bool BlockReader::startMapping(uint64_t fileBytes) {
  if (readAhead_ != ReadAhead::kMappingFirst) return false;
  const std::optional<uint64_t> at = positionOf(input_);
  if (!at || fileBytes <= *at || !mapping_.map(descriptorOf(input_), fileBytes)) return false;
  mappedUpTo_ = *at;
  return true;
}

BlockReader::Block BlockReader::nextMapped(size_t carryBytes) {
  // The carried bytes are the ones just before those not handed out yet;
  // the bytes before them are done with.
  const uint64_t start = mappedUpTo_ - carryBytes;
  mapping_.release(start);
  const uint8_t* bytes = mapping_.bytes() + start;
  if (finished_) return {bytes, carryBytes, false};
  const size_t count =
      static_cast<size_t>(std::min<uint64_t>(blockBytes_, mapping_.length() - mappedUpTo_));
  if (!mapping_.load(start, carryBytes + count)) {
    finished_ = true;
    return {bytes, carryBytes, true};
  }
  mappedUpTo_ += count;
  return {bytes, carryBytes + count, false};
}

void BlockReader::copyCarry(Buffer& buffer, const uint8_t* carry, size_t carryBytes) {
  if (carryBytes != 0) std::memcpy(&buffer.bytes[carryRoom_ - carryBytes], carry, carryBytes);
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
  byOffset_ = true;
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
  // it comes back shorter than that. Reads by offset (skipping, or past a
  // mapping) leave the stream where it stood.
  const size_t wanted = skipping_ ? nextBlockBytes_ : blockBytes_;
  if (skipping_) nextBlockBytes_ = std::min(nextBlockBytes_ * 2, blockBytes_);
  if (byOffset_) {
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

void BlockReader::startReadingAhead() {
  // The standard library reports a thread it cannot start with an exception,
  // and memory for the thread's state with another; without a thread, as
  // under a tight limit on memory or processes, the file is read on this
  // thread like a pipe. A browser's worker built without threads has no
  // second thread to start at all.
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
  // The buffers past the first two only make the ring longer: without
  // memory for them, two take turns.
  while (ringSize_ < kRingBuffers) {
    buffers_[ringSize_].bytes = ByteBuffer::tryCreate(carryRoom_ + blockBytes_);
    if (buffers_[ringSize_].bytes.size() == 0) break;
    ++ringSize_;
  }
  const int first = (held_ + 1) % ringSize_;
  filled_ = 0;
  free_ = ringSize_ - 1;
  try {
    thread_ = std::thread(&BlockReader::readAhead, this, first);
    started_ = true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
#endif
}

void BlockReader::readAhead(int first) {
  for (int index = first;; index = (index + 1) % ringSize_) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (free_ == 0) {
        readerWaiting_ = true;
        bufferFree_.wait(lock, [&] { return stopping_ || free_ >= ringSize_ / 2; });
        readerWaiting_ = false;
      }
      if (stopping_) return;
    }
    const bool full = readInto(buffers_[index]);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --free_;
      ++filled_;
      if (!full) finished_ = true;
      if (consumerWaiting_) blockRead_.notify_one();
    }
    if (!full) return;
  }
}

}  // namespace marrowgate
