// SerialWorker runs tasks on a thread of its own, one after another in the
// order they were scheduled, as LevelDB's background thread does: a queue,
// a mutex and a condition variable. One thread, its owner, schedules the
// tasks and can wait for any of them to have run.
//
// A task is a plain function and its argument. What the task uses is the
// task's from its scheduling until its owner has waited for it, and the
// owner's otherwise; the worker's mutex orders the two, so the task needs
// no lock of its own.
//
// The queue has room for a number of tasks fixed at the start, so that
// scheduling never allocates and never waits: the owner keeps count of the
// tasks it has scheduled and not yet waited for.

#ifndef MARROWGATE_UTIL_SERIAL_WORKER_H_
#define MARROWGATE_UTIL_SERIAL_WORKER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "util/mutex.h"
#include "util/thread_annotations.h"

namespace marrowgate {

class SerialWorker {
 public:
  using Task = void (*)(void* argument);

  SerialWorker() = default;
  // Lets every task scheduled run, then stops the thread.
  ~SerialWorker();

  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Starts the thread, with room for `capacity` tasks scheduled and not yet
  // waited for; false when the thread or the queue's memory cannot be had.
  // Once only.
  bool start(size_t capacity) EXCLUDES(mutex_);

  // Has the thread run task(argument) after the tasks scheduled before it,
  // and returns the task's number, counting from 0. The thread must run and
  // fewer than `capacity` tasks be scheduled and not yet waited for.
  uint64_t schedule(Task task, void* argument) EXCLUDES(mutex_);
  // Waits until the task numbered `number`, which was scheduled, has run.
  void waitFor(uint64_t number) EXCLUDES(mutex_);

 private:
  struct Scheduled {
    Task task = nullptr;
    void* argument = nullptr;
  };

  // The thread: runs the tasks in turn until stopped with none left.
  void run() EXCLUDES(mutex_);

  std::thread thread_;  // the owner's alone
  Mutex mutex_;
  // The one condition variable serves both sides, as only one of them ever
  // waits: the thread waits with no task left, the owner for a task not run.
  CondVar changed_;
  // Task n in queue_[n % capacity_], from its scheduling until it has run.
  std::unique_ptr<Scheduled[]> queue_ GUARDED_BY(mutex_);
  size_t capacity_ GUARDED_BY(mutex_) = 0;
  uint64_t scheduled_ GUARDED_BY(mutex_) = 0;  // tasks scheduled
  uint64_t ran_ GUARDED_BY(mutex_) = 0;        // tasks run, so also the next to run
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace marrowgate

#endif  // MARROWGATE_UTIL_SERIAL_WORKER_H_
