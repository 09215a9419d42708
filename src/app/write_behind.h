// WriteBehind writes gathered pages into their output file on a second
// thread, one buffer at a time, so that the next pages are built and their
// checksums worked out while the system copies these into the file.
//
// Its owner hands over a buffer and its file, and then touches neither
// until it has waited for the write: wait() says whether every byte landed.
// A write that fails is taken back by the file itself (see OutputFile), so
// the file holds whole pages whichever thread wrote them. Only one write is
// under way at a time: handing over the next waits for nothing, since the
// owner waits for each before it hands over another.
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

namespace marrowgate {

class WriteBehind {
 public:
  WriteBehind() = default;
  // Lets the write under way end, then stops the thread.
  ~WriteBehind();

  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Starts the thread, the first time it is asked; whether it runs.
  bool start();

  // Has the thread write the `count` bytes at `bytes` to `file`. The thread
  // must run and have nothing under way.
  void write(OutputFile& file, const uint8_t* bytes, size_t count);
  // Waits for the write handed over, if any: false when it failed.
  bool wait();

 private:
  void run();

  bool triedStart_ = false;
  bool running_ = false;
  bool handedOver_ = false;  // a write is under way or not yet waited for
  std::thread thread_;

  std::mutex mutex_;  // guards what follows
  std::condition_variable handed_;
  std::condition_variable written_;
  OutputFile* file_ = nullptr;  // the write to make, until it is made
  const uint8_t* bytes_ = nullptr;
  size_t count_ = 0;
  bool done_ = false;  // the write handed over is made
  bool landed_ = false;
  bool threadWaiting_ = false;
  bool ownerWaiting_ = false;
  bool stopping_ = false;
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_WRITE_BEHIND_H_
