// BlockReader reads a file front to back in blocks of a fixed size. A
// regular file larger than one block is read ahead, so that the system's
// work to bring the file in overlaps with the consumer's own instead of
// adding to it: where the system maps files (file_mapping.h), from its
// mapping, each block loaded as it is handed out and used where the system
// caches it, without a copy; elsewhere on a second thread, up to a ring of
// blocks ahead of its consumer. A mapped file handed out as far as it went
// when mapped is read on from there, so that bytes added since still come.
//
// Only regular files are read ahead: a read from one never waits on another
// process, so the reading thread always comes back to be stopped. A pipe, a
// FIFO or a device is read on the caller's thread, block by block, as asked.
//
// A block ends short only at the end of the input, on a read error (which
// the block reports; from a mapping, it carries no new bytes), or when the
// run was asked to stop (see interruption.h); a signal that asks nothing of
// the run only makes the read be taken up again.
//
// A reader told it may skip reads a regular file on the caller's thread
// instead, and can move past bytes nobody needs without reading them. Its
// blocks start small, as after a skip the next bytes needed are likely few
// (a header before another large payload), and double while nothing is
// skipped, up to the full block size.
//
// The buffers form a ring, taken in turn: the consumer works in one while
// the reading thread fills the others. Neither side waits on the other, nor
// wakes it, while the ring has blocks read and room to read into: the reader
// sleeps only when every buffer is full, and is woken only once half of them
// are free again; the consumer sleeps only when it has caught up. Without a
// reading thread two buffers take turns. Each has room in front of its block
// for a few bytes the consumer carries over from the previous block, so that
// a record cut by the end of a block lies whole in the next. In a mapping
// they lie there already.

#ifndef MARROWGATE_CONTAINER_BLOCK_READER_H_
#define MARROWGATE_CONTAINER_BLOCK_READER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/file_mapping.h"
#include "util/byte_buffer.h"

namespace marrowgate {

class BlockReader {
 public:
  // How a regular file is read ahead: from the system's mapping of it, or on
  // a thread when it has none; or always on the thread.
  enum class ReadAhead { kMappingFirst, kOnAThread };

  // Reads `input`, which stays owned by the caller and is not touched by
  // anyone else until the reader is destroyed, in blocks of `blockBytes`;
  // up to `carryBytes` can be carried in front of each. The input has no
  // stdio buffer of its own (see input_file.h).
  BlockReader(std::FILE* input, size_t blockBytes, size_t carryBytes,
              ReadAhead readAhead = ReadAhead::kMappingFirst);
  ~BlockReader();

  // The most buffers the ring holds; the reading thread gets the ones past
  // the first two only when there is memory for them.
  static constexpr int kRingBuffers = 4;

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
    ByteBuffer bytes;  // carry room, then the block
    size_t got = 0;    // bytes of the block read
    bool failed = false;
  };

  // Reads one block into `buffer`; false when it came back short, at the end
  // of the file or on an error.
  bool readInto(Buffer& buffer);
  // Maps the input, of `fileBytes`, to read it ahead from there; false when
  // it is not to be or cannot be.
  bool startMapping(uint64_t fileBytes);
  // The next block from the mapping, the carried bytes in front.
  Block nextMapped(size_t carryBytes);
  // Starts the reading thread, which fills the buffers after the one held;
  // reads stay on the caller's thread when no thread can be started.
  void startReadingAhead();
  // The reading thread: fills each buffer in turn from `first` on, as the
  // consumer frees them.
  void readAhead(int first);
  // Copies the `carryBytes` at `carry` in front of `buffer`'s block.
  void copyCarry(Buffer& buffer, const uint8_t* carry, size_t carryBytes);

  std::FILE* input_;
  size_t blockBytes_;
  size_t carryRoom_;
  Buffer buffers_[kRingBuffers];
  int ringSize_ = 2;  // the buffers in use, in turn
  int held_ = -1;     // the buffer the consumer holds, -1 before the first block

  bool triedThread_ = false;  // whether reading ahead was considered
  bool started_ = false;      // whether the reading thread runs or has run
  std::thread thread_;
  std::mutex mutex_;                    // guards the counts and flags below
  std::condition_variable blockRead_;   // the consumer waits on it for a block
  std::condition_variable bufferFree_;  // the reading thread waits on it for room
  int filled_ = 0;                      // buffers read and not yet taken by the consumer
  int free_ = 0;                        // buffers the reading thread may read into
  bool consumerWaiting_ = false;
  bool readerWaiting_ = false;
  bool finished_ = false;  // the input has ended: no more blocks come
  bool stopping_ = false;

  ReadAhead readAhead_;
  FileMapping mapping_;
  uint64_t mappedUpTo_ = 0;  // the bytes of the mapping handed out

  bool skipping_ = false;      // see allowSkipping
  bool byOffset_ = false;      // reads are made by offset: skipping, or past a mapping
  uint64_t inputBytes_ = 0;    // when skipping
  uint64_t filePosition_ = 0;  // where the next read starts, when by offset
  size_t nextBlockBytes_;      // what the next read asks for, when skipping
};

}  // namespace marrowgate

#endif  // MARROWGATE_CONTAINER_BLOCK_READER_H_
