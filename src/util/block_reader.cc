#include "util/block_reader.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "util/interruption.h"

namespace marrowgate {

namespace {

// The first block after a skip: a few headers' worth.
constexpr size_t kFirstSkippingBlockBytes = 512;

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
  if (held_ >= 0 || !isRegularFile(input_)) return false;
#ifdef _WIN32
  struct _stat64 status;
  if (_fstat64(_fileno(input_), &status) != 0) return false;
#else
  struct stat status;
  if (fstat(fileno(input_), &status) != 0) return false;
#endif
#ifndef _WIN32
  // Read where it stands now, by offset, so that a skip costs no call.
  const off_t at = lseek(fileno(input_), 0, SEEK_CUR);
  if (at < 0) return false;
  filePosition_ = static_cast<uint64_t>(at);
#endif
  skipping_ = true;
  inputBytes_ = static_cast<uint64_t>(status.st_size);
  nextBlockBytes_ = std::min(kFirstSkippingBlockBytes, blockBytes_);
  return true;
}

bool BlockReader::skip(uint64_t bytes) {
  if (!skipping_) return false;
  nextBlockBytes_ = std::min(kFirstSkippingBlockBytes, blockBytes_);
#ifdef _WIN32
  return bytes == 0 || _fseeki64(input_, static_cast<__int64>(bytes), SEEK_CUR) == 0;
#else
  filePosition_ += bytes;
  return true;
#endif
}

bool BlockReader::readInto(Buffer& buffer) {
  buffer.got = 0;
  buffer.failed = false;
  // Skipping, a block is as long as asked for; it ends the input only when
  // it comes back shorter than that.
  const size_t wanted = skipping_ ? nextBlockBytes_ : blockBytes_;
  if (skipping_) nextBlockBytes_ = std::min(nextBlockBytes_ * 2, blockBytes_);
#ifndef _WIN32
  if (skipping_) {
    while (buffer.got != wanted && interruption() == 0) {
      const ssize_t got = pread(fileno(input_), &buffer.bytes[carryRoom_ + buffer.got],
                                wanted - buffer.got, static_cast<off_t>(filePosition_));
      if (got > 0) {
        buffer.got += static_cast<size_t>(got);
        filePosition_ += static_cast<uint64_t>(got);
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        buffer.failed = true;
        break;
      }
    }
    return buffer.got == wanted;
  }
#endif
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
