#include "util/block_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "util/interruption.h"

namespace marrowgate {

namespace {

bool isRegularFile(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 status;
  return _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

}  // namespace

BlockReader::BlockReader(std::FILE* input, size_t blockBytes, size_t carryBytes)
    : input_(input), blockBytes_(std::max<size_t>(blockBytes, 1)), carryRoom_(carryBytes) {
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

  // A file that fills its first block is read ahead from here on.
  if (!triedThread_ && !finished_) {
    triedThread_ = true;
    if (isRegularFile(input_)) startReadingAhead(held_ == 0 ? 1 : 0);
  }
  return {start, carryBytes + buffer.got, buffer.failed};
}

bool BlockReader::readInto(Buffer& buffer) {
  buffer.got = 0;
  buffer.failed = false;
  // fread comes back short only at the end of the file or on an error. A
  // read cut short by a signal is taken up again, unless the signal asked
  // the run to stop: the block then ends with what had arrived.
  while (buffer.got != blockBytes_ && interruption() == 0) {
    buffer.got +=
        std::fread(&buffer.bytes[carryRoom_ + buffer.got], 1, blockBytes_ - buffer.got, input_);
    if (buffer.got == blockBytes_ || !std::ferror(input_)) break;
    if (errno != EINTR) {
      buffer.failed = true;
      break;
    }
    std::clearerr(input_);
  }
  return buffer.got == blockBytes_;
}

void BlockReader::startReadingAhead(int first) {
  // The standard library reports a thread it cannot start with an exception,
  // and memory for the thread's state with another; without a thread, as
  // under a tight limit on memory or processes, the file is read on this
  // thread like a pipe.
  try {
    thread_ = std::thread(&BlockReader::readAhead, this, first);
    started_ = true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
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
