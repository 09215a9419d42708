#include "output/stream_outputs.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "container/record_reader.h"
#include "demux/demultiplexer.h"
#include "ogg/page_builder.h"
#include "output/output_names.h"
#include "platform/open_file_limit.h"
#include "util/printable_name.h"

namespace marrowgate {

namespace {

// Descriptors left for the console, the input and whatever the platform or
// the caller holds.
constexpr size_t kReservedDescriptors = 8;

// An output found holding more than this when it is created is emptied on a
// writing thread, ahead of its first pages: letting the bytes of a large
// file go takes the system longer than handing the emptying over, and the
// run reads and builds meanwhile. A smaller one is emptied at once.
constexpr uint64_t kEmptiedHereUpToBytes = kMaxWriterBufferBytes;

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

}  // namespace

OutputLimits processOutputLimits(uint64_t inputBytes) {
  OutputLimits limits;
  const size_t allowed = raiseOpenFileLimit(kMaxOpenOutputs + kReservedDescriptors);
  // The reservation waits too where the process has threads from its start
  // (under an emulator, say), so a run that starts none does without.
  if (inputBytes == 0 || inputBytes > RecordReader::kDefaultBufferBytes) {
    reserveDescriptorTable(allowed);
  }
  limits.openFiles = allowed > kReservedDescriptors ? allowed - kReservedDescriptors : 1;
  return limits;
}

StreamOutputs::StreamOutputs(std::string prefix, Console& console, const OutputLimits& limits,
                             std::optional<FileIdentity> input)
    : StreamOutputs(std::move(prefix), console, limits, ownInput_) {
  // Unnamed: an output that is the input is told as not created.
  if (input) ownInput_.add(*input, OwnedFile::Kind::kInput, std::string());
}

StreamOutputs::StreamOutputs(std::string prefix, Console& console, const OutputLimits& limits,
                             OwnedFiles& owned)
    : prefix_(std::move(prefix)),
      console_(console),
      files_(limits.openFiles, owned),
      budget_(std::max(limits.bufferBudgetBytes, kMinBufferBudgetBytes)) {
  holders_.reserve(kMaxOpenOutputs);
}

StreamWriter* StreamOutputs::beginStream(size_t number) {
  if (!settle()) return nullptr;
  std::string name = outputName(prefix_, number);
  console_.printLine(writingOggLine(name));
  StreamWriter& writer = writers_.emplace_back(files_.add(std::move(name)));
  return open(writer) != nullptr ? &writer : nullptr;
}

bool StreamOutputs::writeRecordFrom(StreamWriter* writer, const RecordHeader& header,
                                    const uint8_t* payload) {
  // The copy costs this thread less than the write call it saves.
  if (behind_.start()) {
    uint8_t* slot = payloadSlot(writer, header.payloadLength);
    if (slot == nullptr) return false;
    std::memcpy(slot, payload, header.payloadLength);
    return writeRecord(writer, header);
  }
  OutputFile* file = open(*writer);
  if (file == nullptr || !writeGathered(*writer, *file)) return false;
  uint8_t pageHeader[kPageHeaderBytes + kMaxLacingValues];
  const size_t headerLength =
      buildPageHeader(pageHeader, payload, header.payloadLength, pageFieldsOf(header));
  if (!file->write(pageHeader, headerLength, payload, header.payloadLength)) {
    return fail(*writer, Failure::Kind::kWriting);
  }
  return header.lastFlag == 0 || finish(*writer);
}

bool StreamOutputs::close(StreamWriter* writer) {
  // Another output's failed write is reported, and this one closed still.
  const bool settled = settle();
  if (writer->failed()) return settled;
  if (!writeOut(*writer)) return false;
  if (!files_.closeForGood(writer->output())) return fail(*writer, Failure::Kind::kWriting);
  releaseBuffer(*writer);
  return settled;
}

bool StreamOutputs::confirmOutputs() {
  if (!settle()) return false;
  for (StreamWriter& writer : writers_) {
    if (!writer.failed() && !files_.confirm(writer.output())) {
      return fail(writer, Failure::Kind::kWriting);
    }
  }
  return true;
}

std::string StreamOutputs::failureMessage() const {
  std::string line;
  switch (failure_.kind) {
    case Failure::Kind::kCreating:
      line = "error creating ";
      break;
    case Failure::Kind::kOverwriting:
      // In the words of marrowgate-extract's clashes found by name.
      appendPrintableName(line, failure_.output);
      line += " would overwrite ";
      if (failure_.owned.kind == OwnedFile::Kind::kInput) {
        line += "the container ";
        appendPrintableName(line, failure_.owned.name);
      } else {
        appendPrintableName(line, failure_.owned.name);
        line += ", an output of this run";
      }
      return line;
    case Failure::Kind::kWriting:
      line = "error writing ";
      break;
    case Failure::Kind::kOutOfMemory:
      return kOutOfMemoryMessage;
  }
  appendPrintableName(line, failure_.output);
  if (failure_.partialPage) line += ": it ends in a partial page";
  return line;
}

bool StreamOutputs::settle() {
  // Of several writes that failed, the first is the one told.
  std::optional<Failure> first;
  while (behind_.queued() != 0) {
    if (!collectWrite() && !first) first = failure_;
  }
  if (first) failure_ = *first;
  return !first;
}

bool StreamOutputs::collectWrite() {
  WriteBehind::Collected write = behind_.collect();
  keepSpare(std::move(write.bytes));
  StreamWriter& writer = writers_[write.tag];
  // A write refused after its file's failed one was told with that one. An
  // output that could not be emptied was not created.
  return write.landed || writer.failed() ||
         fail(writer, write.emptying ? Failure::Kind::kCreating : Failure::Kind::kWriting);
}

void StreamOutputs::keepSpare(ByteBuffer bytes) {
  if (spare_.size() < bytes.size()) std::swap(spare_, bytes);
  spent_ -= bytes.size();
}

bool StreamOutputs::makeRoom(StreamWriter& writer, uint32_t payloadLength) {
  const size_t pageBytes = payloadOffset(payloadLength) + payloadLength;
  while (!writer.hasRoomFor(payloadLength)) {
    const size_t needed = writer.gatheredBytes() + pageBytes;
    if (needed > kMaxWriterBufferBytes) {
      if (!writeOutBehind(writer)) return false;
      continue;
    }
    // A writer that holds no buffer gathers in the spare one, when that is
    // large enough, rather than grow its own from the smallest: streams
    // that follow one another, each finished before the next begins, then
    // share one buffer, and none copies its pages as it grows.
    if (writer.bufferBytes() == 0 && spare_.size() >= needed) {
      writer.exchangeBuffer(std::move(spare_));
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

bool StreamOutputs::relieveBudget(const StreamWriter& requester, size_t spentBytes) {
  // The buffers written from on other threads hold nothing once their
  // writes are over.
  if (!settle()) return false;
  spent_ -= spare_.size();
  spare_ = ByteBuffer();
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

bool StreamOutputs::writeOut(StreamWriter& writer) {
  if (writer.gatheredBytes() == 0) return true;
  OutputFile* file = open(writer);
  return file != nullptr && writeGathered(writer, *file);
}

bool StreamOutputs::writeOutBehind(StreamWriter& writer) {
  if (!behind_.start()) return writeOut(writer);
  // A full queue makes room by waiting for its oldest write.
  if (behind_.full() && !collectWrite()) return false;
  OutputFile* file = open(writer);
  if (file == nullptr) return false;
  const size_t bytes = writer.gatheredBytes();
  behind_.write(*file, writer.exchangeBuffer(std::move(spare_)), bytes, writer.output());
  return true;
}

bool StreamOutputs::finish(StreamWriter& writer) {
  if (!settle() || !writeOut(writer)) return false;
  // The file is open: its last pages were just written.
  const size_t output = writer.output();
  if (files_.isOpen(output) && !files_.use(output).markLastWrite()) {
    return fail(writer, Failure::Kind::kWriting);
  }
  keepSpare(writer.exchangeBuffer(ByteBuffer()));
  return true;
}

bool StreamOutputs::writeGathered(StreamWriter& writer, OutputFile& file) {
  if (!settle()) return false;
  if (writer.gatheredBytes() != 0 && !file.write(writer.gatheredPages(), writer.gatheredBytes())) {
    return fail(writer, Failure::Kind::kWriting);
  }
  writer.clearGathered();
  return true;
}

OutputFile* StreamOutputs::open(StreamWriter& writer) {
  const size_t output = writer.output();
  if (files_.isOpen(output)) return &files_.use(output);
  // Opening may close another file, whose writes must be over first.
  if (!settle()) return nullptr;
  const Failure::Kind failure =
      files_.created(output) ? Failure::Kind::kWriting : Failure::Kind::kCreating;
  for (;;) {
    if (files_.full() && !closeLeastRecentlyUsed()) return nullptr;
    switch (files_.open(output, kEmptiedHereUpToBytes)) {
      case OutputFile::OpenResult::kOpened:
        return emptyBehind(writer, files_.use(output));
      case OutputFile::OpenResult::kTooManyOpen:
        // The process holds more descriptors than the cache knows of: make
        // do with the files open now, and one fewer.
        if (files_.size() == 0) {
          fail(writer, failure);
          return nullptr;
        }
        files_.shrinkToSize();
        if (!closeLeastRecentlyUsed()) return nullptr;
        break;
      case OutputFile::OpenResult::kOwned:
        // An input not named is told as an output that could not be created.
        if (const OwnedFile* owned = files_.ownedAtName(output); !owned->name.empty()) {
          fail(writer, Failure::Kind::kOverwriting, *owned);
        } else {
          fail(writer, failure);
        }
        return nullptr;
      case OutputFile::OpenResult::kFailed:
        fail(writer, failure);
        return nullptr;
    }
  }
}

OutputFile* StreamOutputs::emptyBehind(StreamWriter& writer, OutputFile& file) {
  if (!file.needsEmptying()) return &file;
  // Nothing is under way: the file was opened after every write had ended.
  if (behind_.start()) {
    behind_.empty(file, writer.output());
    return &file;
  }
  if (file.empty()) return &file;
  fail(writer, Failure::Kind::kCreating);
  return nullptr;
}

bool StreamOutputs::closeLeastRecentlyUsed() {
  StreamWriter& writer = writers_[files_.leastRecentlyUsed()];
  // Its pages leave now, while the file is open, rather than cost an open later.
  if (!writeGathered(writer, files_.use(writer.output()))) return false;
  return files_.close(writer.output()) || fail(writer, Failure::Kind::kWriting);
}

bool StreamOutputs::fail(StreamWriter& writer, Failure::Kind kind, OwnedFile owned) {
  const size_t output = writer.output();
  failure_ = {kind, files_.name(output), files_.endsInPartialWrite(output), std::move(owned),
              kind == Failure::Kind::kCreating ? files_.openError(output) : 0};
  files_.discard(output);
  writer.abandon();
  releaseBuffer(writer);
  return false;
}

bool StreamOutputs::failOutOfMemory() {
  failure_ = {Failure::Kind::kOutOfMemory, std::string(), false, OwnedFile()};
  return false;
}

}  // namespace marrowgate
