#include "util/serial_worker.h"

#include <new>
#include <system_error>

namespace marrowgate {

SerialWorker::~SerialWorker() {
  if (!thread_.joinable()) return;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  changed_.notifyOne();
  thread_.join();
}

bool SerialWorker::start(size_t capacity) {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
  {
    MutexLock lock(mutex_);
    queue_.reset(new (std::nothrow) Scheduled[capacity]);
    if (queue_ == nullptr) return false;
    capacity_ = capacity;
  }
  // The standard library reports a thread it cannot start with an
  // exception, and memory for the thread's state with another.
  try {
    thread_ = std::thread(&SerialWorker::run, this);
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
#else
  // A browser's worker built without threads has no second thread to start.
  (void)capacity;
  return false;
#endif
}

uint64_t SerialWorker::schedule(Task task, void* argument) {
  uint64_t number;
  {
    MutexLock lock(mutex_);
    number = scheduled_++;
    queue_[number % capacity_] = {task, argument};
  }
  // Told after letting the mutex go, so that the thread does not wake to
  // find it still held.
  changed_.notifyOne();
  return number;
}

void SerialWorker::waitFor(uint64_t number) {
  MutexLock lock(mutex_);
  while (ran_ <= number) changed_.wait(mutex_);
}

void SerialWorker::run() {
  for (;;) {
    Scheduled next;
    {
      MutexLock lock(mutex_);
      while (ran_ == scheduled_ && !stopping_) changed_.wait(mutex_);
      if (ran_ == scheduled_) return;  // stopped, and every task run
      next = queue_[ran_ % capacity_];
    }
    next.task(next.argument);
    {
      MutexLock lock(mutex_);
      ++ran_;
    }
    changed_.notifyOne();
  }
}

}  // namespace marrowgate
