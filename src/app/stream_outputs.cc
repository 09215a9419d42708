#include "app/stream_outputs.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ogg/page_builder.h"
#include "platform/open_file_limit.h"

namespace marrowgate {

namespace {

// Descriptors left for the console, the input and whatever the platform or
// the caller holds.
constexpr size_t kReservedDescriptors = 8;

// Relief brings the buffers back below half the budget while one of them may
// still grow by a whole buffer, so the budget holds at least two.
constexpr size_t kMinBufferBudgetBytes = 2 * kMaxWriterBufferBytes;

// The buffer for `needed` bytes when `current` bytes were too few: twice as
// much, so that growing costs little copying, and a power of two.
size_t grownBufferBytes(size_t needed, size_t current) {
  size_t bytes = std::max(kMinWriterBufferBytes, current * 2);
  while (bytes < needed) bytes *= 2;
  return std::min(bytes, kMaxWriterBufferBytes);
}

// What a failure to open `writer`'s file means.
StreamOutputs::Failure::Kind openFailure(const StreamWriter& writer) {
  return writer.created() ? StreamOutputs::Failure::Kind::kWriting
                          : StreamOutputs::Failure::Kind::kCreating;
}

}  // namespace

OutputLimits processOutputLimits() {
  OutputLimits limits;
  const size_t allowed = raiseOpenFileLimit(kMaxOpenOutputs + kReservedDescriptors);
  limits.openFiles = allowed > kReservedDescriptors ? allowed - kReservedDescriptors : 1;
  return limits;
}

StreamOutputs::StreamOutputs(const OutputLimits& limits, std::optional<FileIdentity> input)
    : input_(input),
      cache_(limits.openFiles, kMaxOpenOutputs),
      budget_(std::max(limits.bufferBudgetBytes, kMinBufferBudgetBytes)) {
  holders_.reserve(kMaxOpenOutputs);
}

StreamWriter* StreamOutputs::create(std::string name) {
  StreamWriter& writer = writers_.emplace_back(std::move(name), writers_.size());
  return open(writer) ? &writer : nullptr;
}

bool StreamOutputs::makeRoom(StreamWriter& writer, uint32_t payloadLength) {
  const size_t pageBytes = payloadOffset(payloadLength) + payloadLength;
  while (!writer.hasRoomFor(payloadLength)) {
    const size_t needed = writer.gatheredBytes() + pageBytes;
    if (needed > kMaxWriterBufferBytes) {
      if (!writeOut(writer)) return false;
      continue;
    }
    const size_t bytes = grownBufferBytes(needed, writer.bufferBytes());
    const size_t more = bytes - writer.bufferBytes();
    if (spent_ + more > budget_ && !relieveBudget(writer, budget_ / 2)) return false;
    if (!writer.resizeBuffer(bytes)) {
      // The system has less memory than the budget promised: this writer's
      // pages leave first, which asks for less, then every other buffer.
      if (writer.gatheredBytes() != 0) {
        if (!writeOut(writer)) return false;
        continue;
      }
      if (!relieveBudget(writer, 0)) return false;
      if (!writer.resizeBuffer(bytes)) return failOutOfMemory();
    }
    spent_ += more;
  }
  return true;
}

bool StreamOutputs::close(StreamWriter& writer) {
  if (writer.failed()) return true;
  if (!writeOut(writer)) return false;
  cache_.erase(writer.number());
  if (!writer.closeFile()) return fail(writer, Failure::Kind::kWriting);
  releaseBuffer(writer);
  return true;
}

bool StreamOutputs::open(StreamWriter& writer) {
  if (writer.fileOpen()) {
    cache_.touch(writer.number());
    return true;
  }
  for (;;) {
    if (cache_.full() && !closeLeastRecentlyUsed()) return false;
    switch (writer.openFile(input_)) {
      case OutputFile::OpenResult::kOpened:
        cache_.insert(writer.number());
        return true;
      case OutputFile::OpenResult::kTooManyOpen:
        // The process holds more descriptors than the cache knows of: make
        // do with the files open now, and one fewer.
        if (cache_.size() == 0) return fail(writer, openFailure(writer));
        cache_.shrinkToSize();
        if (!closeLeastRecentlyUsed()) return false;
        break;
      case OutputFile::OpenResult::kFailed:
        return fail(writer, openFailure(writer));
    }
  }
}

bool StreamOutputs::closeLeastRecentlyUsed() {
  StreamWriter& writer = writers_[cache_.leastRecentlyUsed()];
  cache_.erase(writer.number());
  // Its pages leave now, while the file is open, rather than cost an open later.
  if (!writer.writeOut() || !writer.closeFile()) return fail(writer, Failure::Kind::kWriting);
  return true;
}

bool StreamOutputs::writeOut(StreamWriter& writer) {
  if (writer.gatheredBytes() == 0) return true;
  if (!open(writer)) return false;
  return writer.writeOut() || fail(writer, Failure::Kind::kWriting);
}

bool StreamOutputs::relieveBudget(const StreamWriter& requester, size_t spentBytes) {
  std::vector<StreamWriter*>& holders = holders_;
  holders.clear();
  for (StreamWriter& writer : writers_) {
    if (&writer == &requester || writer.bufferBytes() == 0) continue;
    // A buffer with nothing in it goes back at no cost.
    if (writer.gatheredBytes() == 0) {
      releaseBuffer(writer);
    } else {
      holders.push_back(&writer);
    }
  }
  std::sort(holders.begin(), holders.end(), [](const StreamWriter* a, const StreamWriter* b) {
    return a->gatheredBytes() > b->gatheredBytes();
  });
  for (StreamWriter* writer : holders) {
    if (spent_ <= spentBytes) break;
    if (!writeOut(*writer)) return false;
    releaseBuffer(*writer);
  }
  return true;
}

void StreamOutputs::releaseBuffer(StreamWriter& writer) {
  spent_ -= writer.bufferBytes();
  writer.resizeBuffer(0);
}

bool StreamOutputs::fail(StreamWriter& writer, Failure::Kind kind) {
  cache_.erase(writer.number());
  writer.abandon();
  releaseBuffer(writer);
  failure_ = {kind, writer.name()};
  return false;
}

bool StreamOutputs::failOutOfMemory() {
  failure_ = {Failure::Kind::kOutOfMemory, std::string()};
  return false;
}

}  // namespace marrowgate
