// BlockReader reads a file front to back in blocks of a fixed size, on the
// caller's thread, into one buffer that the consumer then works in.
//
// Each read copies a block out of the system's cache into a buffer small
// enough to stay in the CPU's own cache, where the consumer finds it at
// once. Neither of the other ways pays on every machine: the system's
// mapping of the file costs more to lay out and let go again, page by page,
// than the copy does, and erratically so on a virtual machine; a reading
// thread lands its copy in another core's cache, from which the consumer
// must fetch it again. Writing the outputs is what a second thread is for
// (see WriteBehind).
//
// A block ends short only at the end of the input, on a read error (which
// the block reports), or when the run was asked to stop (see
// interruption.h); a signal that asks nothing of the run only makes the
// read be taken up again.
//
// A reader told it may skip reads a regular file by offset instead, and can
// move past bytes nobody needs without reading them. Its blocks start
// small, as after a skip the next bytes needed are likely few (a header
// before another large payload), and double while nothing is skipped, up to
// the full block size.
//
// The buffer has room in front of its block for a few bytes the consumer
// carries over from the previous block, so that a record cut by the end of
// a block lies whole in the next.

#ifndef MARROWGATE_CONTAINER_BLOCK_READER_H_
#define MARROWGATE_CONTAINER_BLOCK_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "util/byte_buffer.h"

namespace marrowgate {

class BlockReader {
 public:
  // Reads `input`, which stays owned by the caller and is not touched by
  // anyone else while the reader lives, in blocks of `blockBytes`; up to
  // `carryBytes` can be carried in front of each. The input has no stdio
  // buffer of its own (see input_file.h).
  BlockReader(std::FILE* input, size_t blockBytes, size_t carryBytes);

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
  // Reads the next block behind the carry room; false when it came back
  // short, at the end of the file or on an error.
  bool readBlock();

  std::FILE* input_;
  size_t blockBytes_;
  size_t carryRoom_;
  ByteBuffer buffer_;      // carry room, then the block
  size_t got_ = 0;         // bytes of the block read
  bool failed_ = false;    // whether a read error cut the block short
  bool finished_ = false;  // the input has ended: no more blocks come
  bool started_ = false;   // whether a block was handed out

  bool skipping_ = false;      // see allowSkipping
  uint64_t inputBytes_ = 0;    // when skipping
  uint64_t filePosition_ = 0;  // where the next read starts, when skipping
  size_t nextBlockBytes_;      // what the next read asks for, when skipping
};

}  // namespace marrowgate

#endif  // MARROWGATE_CONTAINER_BLOCK_READER_H_
