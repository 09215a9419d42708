/*
 * Splits the container's records into one output per stream. runStreams picks a writer, then
 * runStreamContext feeds it records until the stream changes, the input ends or something fails.
 * The two talk through currentId_, where 0 asks for a new stream, and identified_, which says
 * whether the current writer is bound to an id. Each record is checked, its payload read into the
 * writer's slot, written, and only then counted towards binding. At the end finalCheck judges
 * completeness, and closeAll runs whatever the outcome.
 */
#include "app/demultiplexer.h"

#include <utility>

#include "ogg/page_builder.h"

namespace marrowgate {

std::string outputName(const std::string& inputPath, size_t index) {
  return inputPath + "_" + std::to_string(index) + ".ogg";
}

Demultiplexer::Demultiplexer(RecordReader& reader, std::string inputPath, Console& console,
                             const OutputLimits& limits)
    : reader_(reader), inputPath_(std::move(inputPath)), console_(console), outputs_(limits) {}

int Demultiplexer::run() {
  int status = runStreams();
  // Whatever ended the run, every page written so far reaches its file.
  if (!closeAll()) status = 1;
  return status;
}

int Demultiplexer::runStreams() {
  for (;;) {
    if (inputEnded_) return finalCheck();

    if (currentId_ != 0) {
      currentWriter_ = &registry_.at(currentId_);
      identified_ = true;
    } else {
      // A new stream starts only after the previous one was bound, so the count of bound streams
      // is the next unused index: the first output ends in _0.ogg, the second in _1.ogg.
      std::string name = outputName(inputPath_, registry_.size());
      console_.printLine("Writing Ogg to " + name);
      unboundWriter_ = outputs_.create(std::move(name));
      if (unboundWriter_ == nullptr) {
        printOutputFailure();
        return 1;
      }
      currentWriter_ = unboundWriter_;
      identified_ = false;
    }
    runLength_ = 0;

    switch (runStreamContext()) {
      case StreamContextEnd::kSwitch:
        break;
      case StreamContextEnd::kEndOfInput:
        // The loop goes round once more and ends in finalCheck. A payload cut short arrives here
        // as well, so completeness rests on each writer having seen its last page.
        inputEnded_ = true;
        if (!identified_) {
          console_.printLine("Stream ended unidentified");
          return 1;
        }
        break;
      case StreamContextEnd::kError:
        return 1;
    }
  }
}

Demultiplexer::StreamContextEnd Demultiplexer::runStreamContext() {
  RecordHeader header;
  for (;;) {
    if (!reader_.readHeader(header)) return StreamContextEnd::kEndOfInput;

    // While the stream is unbound this test is skipped, and a record with another id still goes to
    // the new output.
    if (identified_ && header.streamId != currentId_) {
      if (header.sequenceNumber == 0) {
        currentId_ = 0;  // the record starts a new stream
      } else {
        currentId_ = header.streamId;
        if (!registry_.contains(currentId_)) {
          printStreamError(currentId_, " not known");
          return StreamContextEnd::kError;
        }
      }
      // The record is read again in the next stream context.
      reader_.rewindHeader();
      return StreamContextEnd::kSwitch;
    }

    if (const char* problem = checkRecord(header)) {
      console_.printLine(problem);
      return StreamContextEnd::kError;
    }
    // A longer payload cannot be one packet in one page; nothing sized from
    // the length is allocated or read before this check.
    if (header.payloadLength > kMaxPayloadBytes) {
      console_.printLine("Payload too large: " + decimal(header.payloadLength) + " bytes");
      return StreamContextEnd::kError;
    }
    // The payload is read straight into the writer's slot, and writeRecord follows only once it is
    // whole, so a short read adds no record.
    uint8_t* payload = outputs_.payloadSlot(*currentWriter_, header.payloadLength);
    if (payload == nullptr) {
      printOutputFailure();
      return StreamContextEnd::kError;
    }
    if (!reader_.readPayload(header.payloadLength, payload)) {
      return StreamContextEnd::kEndOfInput;
    }
    if (!outputs_.writeRecord(*currentWriter_, header)) {
      printOutputFailure();
      return StreamContextEnd::kError;
    }

    if (!identified_ && !countTowardsBinding(header)) return StreamContextEnd::kError;
    // Set after the count, because countTowardsBinding compares the record with the id of the one
    // before it.
    currentId_ = header.streamId;
  }
}

const char* Demultiplexer::checkRecord(const RecordHeader& header) const {
  const StreamWriter& writer = *currentWriter_;
  // This test comes first, so below it the writer's pageSequence equals the record's own sequence
  // number.
  if (header.sequenceNumber != writer.pageSequence()) return "Bad seqno!";
  if (writer.endOfStream()) return "Payload after end of stream!";
  if (header.firstFlag != 0 && writer.pageSequence() != 0) return "First flag set but seqno > 0";
  if (header.firstFlag == 0 && writer.pageSequence() == 0) {
    return "First flag not set on seqno == 0";
  }
  return nullptr;
}

// The first record of a run sets the count to 0 and the next twelve raise it to 12, so the
// thirteenth binds. A different id in between starts the count again.
bool Demultiplexer::countTowardsBinding(const RecordHeader& header) {
  if (header.streamId != currentId_) {
    runLength_ = 0;
    return true;
  }
  if (++runLength_ < kIdentifyRunLength) return true;
  // The record is already written by now; unboundWriter_ stays set on this failure so that
  // closeAll still closes the output.
  if (registry_.contains(currentId_)) {
    printStreamError(currentId_, " already known");
    return false;
  }
  registry_.bind(currentId_, *unboundWriter_);
  unboundWriter_ = nullptr;
  identified_ = true;
  return true;
}

// Stops at the first stream that is incomplete or fails to close, leaving the rest to closeAll;
// "Done!" therefore means that every output was closed.
int Demultiplexer::finalCheck() {
  for (auto& [streamId, writer] : registry_) {
    if (!writer->endOfStream()) {
      printStreamError(streamId, " incomplete!");
      return 1;
    }
    if (!outputs_.close(*writer)) {
      printOutputFailure();
      return 1;
    }
  }
  console_.printLine("Done!");
  return 0;
}

// Goes on after a failure so that each output gets its close. After a good finalCheck the writers
// are closed a second time here, so a repeated close has to succeed for run to return 0.
bool Demultiplexer::closeAll() {
  bool closed = true;
  auto closeOne = [&](StreamWriter& writer) {
    if (!outputs_.close(writer)) {
      printOutputFailure();
      closed = false;
    }
  };
  if (unboundWriter_ != nullptr) closeOne(*unboundWriter_);
  for (auto& [streamId, writer] : registry_) closeOne(*writer);
  return closed;
}

void Demultiplexer::printStreamError(uint16_t streamId, const char* what) {
  console_.printLine("Stream 0x" + hex(streamId) + what);
}

void Demultiplexer::printOutputFailure() {
  const StreamOutputs::Failure& failure = outputs_.failure();
  console_.printLine((failure.creating ? "error creating " : "error writing ") + failure.output);
}

}  // namespace marrowgate
