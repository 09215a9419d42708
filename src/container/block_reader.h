// BlockReader reads a file front to back in blocks of a fixed size. A
// regular file that fills its first block is read on from there one block
// ahead of its consumer, on a second thread: the system's copy of the next
// block out of its cache then overlaps with the consumer's work on this one
// instead of adding to it. Two buffers take turns, so the block the
// consumer takes next is the one just read, still near in the CPU's caches;
// it finds it in the reading core's cache rather than its own, which costs
// it less than making the copy itself. The system's mapping of the file
// would save the copy, but costs more to lay out and let go again, page by
// page, than the copy does, and erratically so on a virtual machine.
//
// Only regular files are read ahead: a read from one never waits on another
// process, so the reading thread always comes back to be stopped. A pipe, a
// FIFO or a device is read on the caller's thread, block by block, as asked,
// and so is every file where no thread can be started.
//
// A block of a regular file ends short only at the end of the input, on a
// read error (which the block reports), or when the run was asked to stop
// (see interruption.h); a signal that asks nothing of the run only makes
// the read be taken up again. A block of a pipe, a FIFO or a device is what
// one read gave, so that what has come is worked on at once rather than
// after the rest of the block: the first at least 512 bytes, enough to tell
// what the input is, unless it ends first. Its wait for bytes ends at once
// when a stop is asked, even just before it.
//
// A reader told it may skip reads a regular file by offset instead, on the
// caller's thread, and can move past bytes nobody needs without reading
// them. Its blocks start small, as after a skip the next bytes needed are
// likely few (a header before another large payload), and double while
// nothing is skipped, up to the full block size.
//
// Each buffer has room in front of its block for a few bytes the consumer
// carries over from the previous block, so that a record cut by the end of
// a block lies whole in the next.

#ifndef MARROWGATE_CONTAINER_BLOCK_READER_H_
#define MARROWGATE_CONTAINER_BLOCK_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "util/byte_buffer.h"
#include "util/mutex.h"
#include "util/thread_annotations.h"

namespace marrowgate {

class BlockReader {
 public:
  // Reads `input`, which stays owned by the caller and is not touched by
  // anyone else while the reader lives, in blocks of `blockBytes`; up to
  // `carryBytes` can be carried in front of each. The input has no stdio
  // buffer of its own (see input_file.h).
  BlockReader(std::FILE* input, size_t blockBytes, size_t carryBytes);
  // Stops the reading thread, if one runs, once its read is over.
  ~BlockReader();

  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  struct Block {
    const uint8_t* bytes;  // the carried bytes, then the block read
    size_t size;           // carried and read bytes together
    bool failed;           // whether a read error cut this block short
  };

  // The next block of the input, in front of which stand the `carryBytes` (at
  // most the constructor's) at `carry`, the unread end of the previous block.
  // The previous block is given back: `carry` may point into it, but nothing
  // else of it may be used afterwards. A block that adds no bytes to the
  // carried ones marks the end of the input.
  Block next(const uint8_t* carry, size_t carryBytes);

  // Before the first block: lets skip() be used, when the input is a regular
  // file. False, changing nothing, when it is not.
  bool allowSkipping();
  // The input's length when skipping is allowed; when the file was opened.
  uint64_t inputBytes() const { return inputBytes_; }
  // Moves past the next `bytes` bytes of the input, after the block held,
  // without reading them. Only when skipping is allowed, and only as far as
  // the input goes (see inputBytes); false when the system refuses. While
  // skipping is allowed a read error marks the block, as ever, but not
  // always the stream's error flag.
  bool skip(uint64_t bytes);

 private:
  struct Buffer {
    ByteBuffer bytes;     // carry room, then the block
    size_t got = 0;       // bytes of the block read
    bool failed = false;  // whether a read error cut the block short
  };

  // Reads the next block into `buffer`, behind its carry room; false when
  // no block comes after it: a regular file's came back short, at the end of
  // the file or on an error; a pipe's ended, failed or was stopped.
  bool readInto(Buffer& buffer);
  // Whether the input is a pipe, a FIFO or a device, whose blocks are what
  // came (see above); asked of the system once.
  bool handsOnWhatCame();
  // readInto for such an input, into `block`, the buffer's block.
  bool readWhatCameInto(Buffer& buffer, uint8_t* block);
  // The next block when a thread reads ahead: the one it has read.
  Block nextReadAhead(const uint8_t* carry, size_t carryBytes);
  // Starts the reading thread on a regular file, which then fills the
  // buffer not held; reads stay on the caller's thread when no thread can
  // be started.
  void startReadingAhead();
  // The reading thread: fills the buffers in turn, each once the consumer
  // has given it back.
  void readAhead();
  // Copies the `carryBytes` at `carry`, which may lie in `buffer` itself, in
  // front of `buffer`'s block.
  void copyCarry(Buffer& buffer, const uint8_t* carry, size_t carryBytes);
  Block handOut(const Buffer& buffer, size_t carryBytes) const;

  std::FILE* input_;
  size_t blockBytes_;
  size_t carryRoom_;
  // Without a reading thread only the first is used.
  Buffer buffers_[2];
  int held_ = 0;           // the buffer handed out last
  bool finished_ = false;  // the input has ended: no more blocks come
  bool started_ = false;   // whether a block was handed out

  bool triedThread_ = false;   // whether reading ahead was considered
  bool readingAhead_ = false;  // whether the reading thread runs or has run
  std::thread thread_;
  Mutex mutex_;                                // guards the flags below
  CondVar blockRead_;                          // the consumer waits on it for a block
  CondVar bufferFree_;                         // the reading thread waits on it for room
  bool aheadRead_ GUARDED_BY(mutex_) = false;  // the buffer not held holds the next block
  bool aheadFree_ GUARDED_BY(mutex_) = false;  // the buffer not held may be read into
  bool consumerWaiting_ GUARDED_BY(mutex_) = false;
  bool readerWaiting_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;

  enum class InputKind : uint8_t { kUnknown, kRegular, kStream };
  InputKind inputKind_ = InputKind::kUnknown;
  bool firstBlock_ = true;  // whether the next block of a stream is its first

  bool skipping_ = false;      // see allowSkipping
  uint64_t inputBytes_ = 0;    // when skipping
  uint64_t filePosition_ = 0;  // where the next read starts, when skipping
  size_t nextBlockBytes_;      // what the next read asks for, when skipping
};

}  // namespace marrowgate

#endif  // MARROWGATE_CONTAINER_BLOCK_READER_H_
