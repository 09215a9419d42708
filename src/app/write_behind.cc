/*
 * One mutex guards a ring of writes addressed by three running counts: write() fills a slot, run()
 * writes it to its file and collect() empties it. The counts keep first_ <= made_ <= handedOver_,
 * which tells whose turn a slot is. Each side raises a flag before it sleeps, so the other
 * notifies only when someone waits.
 */
#include "app/write_behind.h"

#include <new>
#include <system_error>
#include <utility>

namespace marrowgate {

WriteBehind::~WriteBehind() {
  if (!running_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  handed_.notify_one();
  thread_.join();
}

bool WriteBehind::start() {
  if (triedStart_) return running_;
  triedStart_ = true;
  // The standard library reports a thread it cannot start with an
  // exception, and memory for the thread's state with another.
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
  try {
    thread_ = std::thread(&WriteBehind::run, this);
    running_ = true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
#endif
  return running_;
}

void WriteBehind::write(OutputFile& file, ByteBuffer bytes, size_t count, size_t tag) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With three slots, the write numbered 3 reuses slot 0, free because write 0 was collected.
  Write& write = writes_[handedOver_ % kQueuedWrites];
  write.file = &file;
  write.bytes = std::move(bytes);
  write.count = count;
  write.tag = tag;
  ++handedOver_;
  if (threadWaiting_) handed_.notify_one();
}

WriteBehind::Collected WriteBehind::collect() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (made_ <= first_) {
    ownerWaiting_ = true;
    written_.wait(lock);
    ownerWaiting_ = false;
  }
  Write& write = writes_[first_ % kQueuedWrites];
  ++first_;
  return {std::move(write.bytes), write.tag, write.landed};
}

void WriteBehind::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (made_ == handedOver_ && !stopping_) {
      threadWaiting_ = true;
      handed_.wait(lock);
      threadWaiting_ = false;
    }
    if (made_ == handedOver_) return;
    Write& write = writes_[made_ % kQueuedWrites];
    // Unlocked so the owner can queue or collect meanwhile; this slot stays the thread's until
    // made_ passes it.
    lock.unlock();
    const bool landed = write.file->write(write.bytes.data(), write.count);
    lock.lock();
    write.landed = landed;
    ++made_;
    if (ownerWaiting_) written_.notify_one();
  }
}

}  // namespace marrowgate
