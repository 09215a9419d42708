#include "app/write_behind.h"

#include <new>
#include <system_error>
#include <utility>

namespace marrowgate {

WriteBehind::~WriteBehind() {
  if (running_ == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  for (size_t thread = 0; thread < running_; ++thread) {
    handed_[thread].notify_one();
    threads_[thread].join();
  }
}

bool WriteBehind::start() {
  if (triedStart_) return running_ != 0;
  triedStart_ = true;
  // The standard library reports a thread it cannot start with an
  // exception, and memory for the thread's state with another.
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
  for (size_t thread = 0; thread < kThreads; ++thread) {
    try {
      threads_[thread] = std::thread(&WriteBehind::run, this, thread);
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
    ++running_;
  }
#endif
  return running_ != 0;
}

void WriteBehind::write(OutputFile& file, ByteBuffer bytes, size_t count, size_t tag) {
  handOver(file, std::move(bytes), count, tag, false);
}

void WriteBehind::empty(OutputFile& file, size_t tag) {
  handOver(file, ByteBuffer(), 0, tag, true);
}

void WriteBehind::handOver(OutputFile& file, ByteBuffer bytes, size_t count, size_t tag,
                           bool emptying) {
  std::lock_guard<std::mutex> lock(mutex_);
  Write& write = writes_[handedOver_ % kQueuedWrites];
  write.file = &file;
  write.bytes = std::move(bytes);
  write.count = count;
  write.tag = tag;
  write.emptying = emptying;
  write.thread = tag % running_;
  write.made = false;
  ++handedOver_;
  if (threadWaiting_[write.thread]) handed_[write.thread].notify_one();
}

WriteBehind::Collected WriteBehind::collect() {
  std::unique_lock<std::mutex> lock(mutex_);
  Write& write = writes_[first_ % kQueuedWrites];
  while (!write.made) {
    ownerWaiting_ = true;
    written_.wait(lock);
    ownerWaiting_ = false;
  }
  ++first_;
  return {std::move(write.bytes), write.tag, write.emptying, write.landed};
}

WriteBehind::Write* WriteBehind::nextFor(size_t thread) {
  for (size_t n = first_; n != handedOver_; ++n) {
    Write& write = writes_[n % kQueuedWrites];
    if (write.thread == thread && !write.made) return &write;
  }
  return nullptr;
}

void WriteBehind::run(size_t thread) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Write* write;
    while ((write = nextFor(thread)) == nullptr && !stopping_) {
      threadWaiting_[thread] = true;
      handed_[thread].wait(lock);
      threadWaiting_[thread] = false;
    }
    if (write == nullptr) return;
    lock.unlock();
    const bool landed = write->emptying ? write->file->empty()
                                        : write->file->write(write->bytes.data(), write->count);
    lock.lock();
    write->landed = landed;
    write->made = true;
    if (ownerWaiting_) written_.notify_one();
  }
}

}  // namespace marrowgate
