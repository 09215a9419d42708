#include "container/block_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/interruption.h"

namespace marrowgate {

namespace {

// The first block after a skip: a few headers' worth.
constexpr size_t kFirstSkippingBlockBytes = 512;

}  // namespace

BlockReader::BlockReader(std::FILE* input, size_t blockBytes, size_t carryBytes)
    : input_(input),
      blockBytes_(std::max<size_t>(blockBytes, 1)),
      carryRoom_(carryBytes),
      // Memory the system hands out untouched costs nothing until it is read into.
      buffer_(carryRoom_ + blockBytes_),
      nextBlockBytes_(blockBytes_) {}

BlockReader::Block BlockReader::next(const uint8_t* carry, size_t carryBytes) {
  started_ = true;
  // The carried bytes leave the end of the block before the next is read
  // over it. After a block shorter than they are, they reach into the carry
  // room itself.
  if (carryBytes != 0) std::memmove(&buffer_[carryRoom_ - carryBytes], carry, carryBytes);
  if (finished_) {  // the input ended before this block
    got_ = 0;
    failed_ = false;
  } else if (!readBlock()) {
    finished_ = true;
  }
  return {&buffer_[carryRoom_ - carryBytes], carryBytes + got_, failed_};
}

bool BlockReader::allowSkipping() {
  if (started_) return false;
  const std::optional<FileFacts> facts = factsOf(input_);
  if (!facts || !facts->regular()) return false;
  // Read where it stands now, by offset, so that a skip costs no call.
  const std::optional<uint64_t> at = positionOf(input_);
  if (!at) return false;
  filePosition_ = *at;
  skipping_ = true;
  inputBytes_ = facts->size;
  nextBlockBytes_ = std::min(kFirstSkippingBlockBytes, blockBytes_);
  return true;
}

bool BlockReader::skip(uint64_t bytes) {
  if (!skipping_) return false;
  nextBlockBytes_ = std::min(kFirstSkippingBlockBytes, blockBytes_);
  filePosition_ += bytes;
  return true;
}

bool BlockReader::readBlock() {
  got_ = 0;
  failed_ = false;
  uint8_t* const block = &buffer_[carryRoom_];
  // Skipping, a block is as long as asked for; it ends the input only when
  // it comes back shorter than that. Reads by offset leave the stream where
  // it stood.
  if (skipping_) {
    const size_t wanted = nextBlockBytes_;
    nextBlockBytes_ = std::min(nextBlockBytes_ * 2, blockBytes_);
    while (got_ != wanted && interruption() == 0) {
      const std::optional<size_t> got = readAt(input_, filePosition_, block + got_, wanted - got_);
      if (got && *got > 0) {
        got_ += *got;
        filePosition_ += *got;
      } else if (got) {
        break;
      } else if (errno != EINTR) {
        failed_ = true;
        break;
      }
    }
    return got_ == wanted;
  }
  // fread comes back short only at the end of the file or on an error. A
  // read cut short by a signal is taken up again, unless the signal asked
  // the run to stop: the block then ends with what had arrived.
  while (got_ != blockBytes_ && interruption() == 0) {
    got_ += std::fread(block + got_, 1, blockBytes_ - got_, input_);
    if (got_ == blockBytes_ || !std::ferror(input_)) break;
    if (errno != EINTR) {
      failed_ = true;
      break;
    }
    std::clearerr(input_);
  }
  return got_ == blockBytes_;
}

}  // namespace marrowgate
