// WriteBehind writes gathered pages into their output files on other
// threads, so that the next pages are built and their checksums worked out
// while the system copies these into the files, and so that two files are
// written at once: the system fills one file at a time, but as many files
// at once as it has cores.
//
// Its owner hands over a buffer of pages with its file and a tag of its own
// choosing; up to kQueuedWrites may wait or be under way. The writes of one
// tag are made on one thread, in the order handed over, so a file whose
// writes all carry one tag is written in order; writes under other tags
// may be made at the same time, on the other thread. The owner then touches
// neither the buffer nor the file until it has collected the write, in the
// order handed over, which gives the buffer back and says whether every
// byte landed. A write that fails is taken back by the file itself (see
// OutputFile), so the file holds whole pages whichever thread wrote them,
// and it refuses every later write, whose pages would follow a gap. Writes
// of other files go on.
//
// Each thread is a SerialWorker, which makes the writes handed to it in
// turn; a tag picks its worker. A write handed over is its worker's until
// collected, and the owner's again afterwards.
//
// The threads start with the first write worth handing over. Where none can
// be started, as under a tight limit on memory or in a browser build
// without threads, start() says so and the owner writes on its own thread;
// where only one can, it makes every write.

#ifndef MARROWGATE_OUTPUT_WRITE_BEHIND_H_
#define MARROWGATE_OUTPUT_WRITE_BEHIND_H_

#include <cstddef>
#include <cstdint>

#include "platform/output_file.h"
#include "util/byte_buffer.h"
#include "util/serial_worker.h"

namespace marrowgate {

class WriteBehind {
 public:
  // The most writes handed over and not yet collected.
  static constexpr size_t kQueuedWrites = 3;
  // The most threads writing.
  static constexpr size_t kThreads = 2;

  WriteBehind() = default;
  // Lets the writes handed over end, then stops the threads.
  ~WriteBehind() = default;

  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Starts the threads, the first time it is asked; whether any runs.
  bool start();

  // Writes handed over and not yet collected.
  size_t queued() const { return handedOver_ - first_; }
  bool full() const { return queued() == kQueuedWrites; }

  // Has a thread write the first `count` bytes of `bytes` to `file`, after
  // the writes handed over before it under the same `tag`. A thread must
  // run and the queue not be full.
  void write(OutputFile& file, ByteBuffer bytes, size_t count, size_t tag);
  // Has a thread empty `file` (OutputFile::empty), before the writes handed
  // over after it under the same `tag`, and collected as they are.
  void empty(OutputFile& file, size_t tag);

  struct Collected {
    ByteBuffer bytes;  // the buffer handed over
    size_t tag;
    bool emptying;  // an emptying rather than a write
    bool landed;    // false when the write or emptying failed or was refused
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
    bool emptying = false;
    bool landed = false;
    size_t worker = 0;    // the worker that makes it
    uint64_t number = 0;  // its task's number on that worker
  };

  // Hands over a write or, when `emptying`, the emptying of `file`.
  void handOver(OutputFile& file, ByteBuffer bytes, size_t count, size_t tag, bool emptying);
  // Makes the Write at `write`: the workers' task.
  static void make(void* write);

  // All of these are the owner's alone; the workers see only the writes
  // handed to them, between their hand-over and their collection.
  bool triedStart_ = false;
  size_t running_ = 0;  // the workers started
  // Counts since the start: writes handed over, and collected, so also the
  // oldest write not collected.
  size_t handedOver_ = 0;
  size_t first_ = 0;
  Write writes_[kQueuedWrites];  // write n in writes_[n % kQueuedWrites]
  // After the writes, so destroyed before them: each worker makes the writes
  // handed to it before it stops.
  SerialWorker workers_[kThreads];
};

}  // namespace marrowgate

#endif  // MARROWGATE_OUTPUT_WRITE_BEHIND_H_
