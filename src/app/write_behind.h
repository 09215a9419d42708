// WriteBehind writes gathered pages into their output files on a second
// thread, so that the next pages are built and their checksums worked out
// while the system copies these into the files.
//
// Its owner hands over a buffer of pages with its file and a tag of its own
// choosing; up to kQueuedWrites may wait or be under way, and they are made
// in the order handed over. The owner then touches neither the buffer nor
// the file until it has collected the write, oldest first, which gives the
// buffer back and says whether every byte landed. A write that fails is
// taken back by the file itself (see OutputFile), so the file holds whole
// pages whichever thread wrote them, and it refuses every later write,
// whose pages would follow a gap. Writes of other files go on.
//
// The thread starts with the first write worth handing over. Where none can
// be started, as under a tight limit on memory or in a browser build
// without threads, start() says so and the owner writes on its own thread.

#ifndef MARROWGATE_APP_WRITE_BEHIND_H_
#define MARROWGATE_APP_WRITE_BEHIND_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/output_file.h"
#include "util/byte_buffer.h"

namespace marrowgate {

class WriteBehind {
 public:
  // The most writes handed over and not yet collected.
  static constexpr size_t kQueuedWrites = 3;

  WriteBehind() = default;
  // Lets the writes handed over end, then stops the thread.
  ~WriteBehind();

  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Starts the thread, the first time it is asked; whether it runs.
  bool start();

  // Writes handed over and not yet collected.
  size_t queued() const { return handedOver_ - first_; }
  bool full() const { return queued() == kQueuedWrites; }

  // Has the thread write the first `count` bytes of `bytes` to `file`, after
  // the writes before it. The thread must run and the queue not be full.
  void write(OutputFile& file, ByteBuffer bytes, size_t count, size_t tag);

  struct Collected {
    ByteBuffer bytes;  // the buffer handed over
    size_t tag;
    bool landed;  // false when the write failed or was refused
  };
  // Waits for the oldest write handed over and not yet collected, which
  // there must be.
  Collected collect();

 private:
  struct Write {
    OutputFile* file = nullptr;
    ByteBuffer bytes;
    size_t count = 0;
    size_t tag = 0;
    bool landed = false;
  };

  void run();

  bool triedStart_ = false;
  bool running_ = false;
  std::thread thread_;
  // Counts since the start, each changed by one side under the lock (the
  // owner's two read by it without): writes handed over, collected, made.
  size_t handedOver_ = 0;
  size_t first_ = 0;  // so also the oldest write not collected
  std::mutex mutex_;  // guards what follows, and the writes between the counts
  std::condition_variable handed_;
  std::condition_variable written_;
  Write writes_[kQueuedWrites];
  size_t made_ = 0;
  bool threadWaiting_ = false;
  bool ownerWaiting_ = false;
  bool stopping_ = false;
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_WRITE_BEHIND_H_
