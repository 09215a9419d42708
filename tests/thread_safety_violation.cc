// Uses of a Mutex that clang's thread-safety analysis must refuse, one per
// case, so that scripts/test can see that it does: compiled with
// -DVIOLATION=N, case N must fail with -Werror=thread-safety, on the
// analysis's findings alone, among them the one quoted on its line: a
// guarded member read or written without its mutex, a function that needs
// the mutex called without it, the mutex taken again, a wait without it,
// a return still holding it. Compiled with -DVIOLATION=0 the file holds
// none of them and must compile without a finding. The cases use
// util/mutex.h itself, so a Mutex that lost its attributes fails them.

#include "util/mutex.h"
#include "util/thread_annotations.h"

namespace marrowgate {
namespace {

class Counter {
 public:
  void add() EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    addLocked();
  }

  int read() EXCLUDES(mutex_) {
#if VIOLATION == 1  // "reading variable 'count_' requires holding mutex"
    return count_;
#else
    MutexLock lock(mutex_);
    return count_;
#endif
  }

  void reset() EXCLUDES(mutex_) {
#if VIOLATION == 2  // "writing variable 'count_' requires holding mutex"
    count_ = 0;
#else
    MutexLock lock(mutex_);
    count_ = 0;
#endif
  }

  void addTwice() EXCLUDES(mutex_) {
#if VIOLATION == 3  // "calling function 'addLocked' requires holding mutex"
    addLocked();
    addLocked();
#elif VIOLATION == 4  // "cannot call function 'add' while mutex 'mutex_' is held"
    MutexLock lock(mutex_);
    add();
    add();
#else
    MutexLock lock(mutex_);
    addLocked();
    addLocked();
#endif
  }

  void waitForCount(int count) EXCLUDES(mutex_) {
#if VIOLATION == 5  // "calling function 'wait' requires holding mutex"
    (void)count;
    changed_.wait(mutex_);
#else
    MutexLock lock(mutex_);
    while (count_ < count) changed_.wait(mutex_);
#endif
  }

  void take() EXCLUDES(mutex_) {
    mutex_.lock();
    ++count_;
#if VIOLATION == 6  // "mutex 'mutex_' is still held at the end of function"
    return;
#else
    mutex_.unlock();
#endif
  }

 private:
  void addLocked() REQUIRES(mutex_) {
    ++count_;
    changed_.notifyAll();
  }

  Mutex mutex_;
  CondVar changed_;
  int count_ GUARDED_BY(mutex_) = 0;
};

}  // namespace

int useCounter() {
  Counter counter;
  counter.add();
  counter.addTwice();
  counter.take();
  counter.waitForCount(4);
  counter.reset();
  return counter.read();
}

}  // namespace marrowgate
