#include "app/write_behind.h"

#include <new>
#include <system_error>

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

void WriteBehind::write(OutputFile& file, const uint8_t* bytes, size_t count) {
  handedOver_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  file_ = &file;
  bytes_ = bytes;
  count_ = count;
  done_ = false;
  if (threadWaiting_) handed_.notify_one();
}

bool WriteBehind::wait() {
  if (!handedOver_) return true;
  handedOver_ = false;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!done_) {
    ownerWaiting_ = true;
    written_.wait(lock);
    ownerWaiting_ = false;
  }
  return landed_;
}

void WriteBehind::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (file_ == nullptr && !stopping_) {
      threadWaiting_ = true;
      handed_.wait(lock);
      threadWaiting_ = false;
    }
    if (file_ == nullptr) return;
    OutputFile& file = *file_;
    const uint8_t* bytes = bytes_;
    const size_t count = count_;
    lock.unlock();
    const bool landed = file.write(bytes, count);
    lock.lock();
    file_ = nullptr;
    landed_ = landed;
    done_ = true;
    if (ownerWaiting_) written_.notify_one();
  }
}

}  // namespace marrowgate
