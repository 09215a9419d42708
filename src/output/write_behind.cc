/*
 * Passes file writes to worker threads through a ring of kQueuedWrites slots. handOver fills the
 * next slot and schedules make on the worker its tag picks; collect waits for the oldest slot's
 * task and gives its buffer back. start must have returned true before the first hand-over.
 */
#include "output/write_behind.h"

#include <utility>

namespace marrowgate {

bool WriteBehind::start() {
  if (triedStart_) return running_ != 0;
  triedStart_ = true;
  // Each worker's queue holds every write that can be queued, as a tag may
  // send them all to one.
  while (running_ < kThreads && workers_[running_].start(kQueuedWrites)) ++running_;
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
  Write& write = writes_[handedOver_ % kQueuedWrites];
  write.file = &file;
  write.bytes = std::move(bytes);
  write.count = count;
  write.tag = tag;
  write.emptying = emptying;
  // With two workers tags 0 and 2 share worker 0; with one, every tag does. With none this would
  // divide by zero.
  write.worker = tag % running_;
  // Scheduled only once the slot is filled, as the worker may read it from here on.
  write.number = workers_[write.worker].schedule(&WriteBehind::make, &write);
  ++handedOver_;
}

WriteBehind::Collected WriteBehind::collect() {
  Write& write = writes_[first_ % kQueuedWrites];
  workers_[write.worker].waitFor(write.number);
  ++first_;
  return {std::move(write.bytes), write.tag, write.emptying, write.landed};
}

void WriteBehind::make(void* argument) {
  Write& write = *static_cast<Write*>(argument);
  write.landed =
      write.emptying ? write.file->empty() : write.file->write(write.bytes.data(), write.count);
}

}  // namespace marrowgate
