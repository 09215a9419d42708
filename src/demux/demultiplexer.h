// Demultiplexer holds the rules of the container, shared by marrowgate, which
// writes every stream as an Ogg file, and marrowgate-info, which only reports
// on them. It pulls records from a RecordReader, decides which logical stream
// each belongs to, checks that every stream's pages arrive in sequence with
// the right first and last markers, and hands each accepted record to its
// Sink.
//
// A new stream gets its own destination at once but is bound to a stream id
// only after that id has been seen on 13 consecutive records; until then every
// record goes to the new stream whatever its id. Once bound, records of other
// bound streams may be interleaved with it, and a record of another stream
// with sequence number 0 starts the next new stream.
//
// The Sink is a template parameter, so that the extractor's page writing is
// called directly on its hot path. A Sink provides:
//
//   using Handle = ...;                     // a pointer to one stream's destination
//   static constexpr uint32_t kInPlacePayloadBytes;  // see below
//   Handle beginStream(size_t number);      // nullptr when that fails
//   bool needsPayload(Handle) const;        // false: the next payload is skipped
//   uint8_t* payloadSlot(Handle, uint32_t payloadLength);  // nullptr on failure
//   bool writeRecord(Handle, const RecordHeader&);  // the payload is in the slot
//   bool writeRecordFrom(Handle, const RecordHeader&, const uint8_t* payload);
//   bool close(Handle);                     // closing twice succeeds
//   bool confirmOutputs();                  // see below
//   std::string failureMessage() const;     // the line reporting the last failure
//   bool settle();                          // optional: see below
//
// A sink may hand pages to be written on another thread and hear only later
// whether they landed; it then has settle(), which waits for them, false
// when they failed. The run asks it before it tells any error of its own,
// so that such a failure, which came first, is the one told.
//
// A run whose every stream is complete closes them all, and then asks
// confirmOutputs() whether what the sink made of them is still as it left
// it, once nothing of it is held any more; only then is the run "Done!".
//
// A payload of at least kInPlacePayloadBytes that lies whole in the reader's
// buffer is handed over where it lies, with writeRecordFrom; any other is read
// into the sink's slot first, then handed over with writeRecord. A payload
// the sink does not need is skipped, unread where the reader can, and the
// record handed over with writeRecordFrom and a null payload.
//
// A stream is known to the sink by its number alone, from 0 in the order the
// streams begin; a sink that makes files names them (output/output_names.h) and
// announces each as it begins, so before any line about that stream.
//
// Every message goes to the console as the extractor prints it, a name in it
// with its control bytes escaped (printable_name.h); outcome()
// keeps the first error, or "Done!", with where it happened. An input that
// ends on a read error or a stop asked for ends the run with its own
// message, whatever state the streams are in, as does memory running out.

#ifndef MARROWGATE_DEMUX_DEMULTIPLEXER_H_
#define MARROWGATE_DEMUX_DEMULTIPLEXER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <string>
#include <utility>

#include "container/record_reader.h"
#include "demux/outcome.h"
#include "demux/stream_registry.h"
#include "ogg/page_builder.h"
#include "platform/console.h"
#include "util/number_format.h"
#include "util/printable_name.h"

namespace marrowgate {

// How many consecutive records, after the first of a run, must carry the same
// stream id before a new stream is bound to it.
constexpr uint32_t kIdentifyRunLength = 12;
// So the fewest records a stream is bound after, and the fewest a stream
// other than the last can have.
constexpr uint32_t kBindingRunRecords = kIdentifyRunLength + 1;

template <typename Sink>
class Demultiplexer {
 public:
  using Handle = typename Sink::Handle;

  // What the demultiplexer knows of one stream.
  struct Stream {
    Handle handle;
    size_t number;              // from 0, in the order the streams begin
    uint32_t pageSequence = 0;  // the sequence number the next page must carry
    bool endOfStream = false;   // whether a page with the last flag was accepted
  };

  Demultiplexer(RecordReader& reader, std::string inputPath, Console& console, Sink& sink)
      : reader_(reader), inputPath_(std::move(inputPath)), console_(console), sink_(sink) {}

  // Processes the whole input. Returns the exit status: 0 when every stream
  // was complete, 1 after any error. Every stream is closed on return.
  int run() {
    int status;
    // The only exception the run can meet is the standard library's word
    // that memory ran out, which may come from any allocation; whatever was
    // accepted before it is still written out.
    try {
      status = runStreams();
    } catch (const std::bad_alloc&) {
      status = failOutOfMemory();
    }
    // Whatever ended the run, every page written so far reaches its file.
    try {
      if (!closeAll()) status = 1;
    } catch (const std::bad_alloc&) {
      status = failOutOfMemory();
    }
    outcome_.exitStatus = status;
    return status;
  }

  const DemuxOutcome& outcome() const { return outcome_; }
  // The bound streams by id.
  const StreamRegistry<Stream>& registry() const { return registry_; }

 private:
  enum class StreamContextEnd { kSwitch, kEndOfInput, kError };

  int runStreams() {
    for (;;) {
      if (inputEnded_) return finalCheck();

      if (next_ != nullptr) {
        current_ = next_;
        next_ = nullptr;
        identified_ = true;
      } else {
        const size_t number = streams_.size();
        const Handle handle = sink_.beginStream(number);
        if (handle == nullptr) return failOutput();
        unbound_ = &streams_.emplace_back(Stream{handle, number});
        current_ = unbound_;
        identified_ = false;
      }
      runLength_ = 0;

      switch (runStreamContext()) {
        case StreamContextEnd::kSwitch:
          break;
        case StreamContextEnd::kEndOfInput:
          inputEnded_ = true;
          if (reader_.inputEnd() != RecordReader::InputEnd::kEndOfFile) return failInput();
          if (!identified_) {
            if (fail(OutcomeKind::kEndedUnidentified,
                     outcomeMessage(OutcomeKind::kEndedUnidentified))) {
              outcome_.atEndOfInput = true;
            }
            return 1;
          }
          break;
        case StreamContextEnd::kError:
          return 1;
      }
    }
  }

  StreamContextEnd runStreamContext() {
    // The stream stays the same for the whole context, and in a register.
    Stream& stream = *current_;
    RecordHeader header;
    for (;;) {
      if (!reader_.readHeader(header)) return StreamContextEnd::kEndOfInput;

      if (identified_ && header.streamId != currentId_) {
        if (header.sequenceNumber == 0) {
          currentId_ = 0;  // the record starts a new stream
        } else {
          currentId_ = header.streamId;
          next_ = registry_.find(currentId_);
          if (next_ == nullptr) {
            failAtRecord(header, OutcomeKind::kStreamNotKnown,
                         outcomeMessage(OutcomeKind::kStreamNotKnown, hex(currentId_)));
            return StreamContextEnd::kError;
          }
        }
        // The record is read again in the next stream context.
        reader_.rewindHeader();
        return StreamContextEnd::kSwitch;
      }

      if (const OutcomeKind problem = checkRecord(header, stream); problem != OutcomeKind::kDone) {
        if (failAtRecord(header, problem, outcomeMessage(problem)) &&
            problem == OutcomeKind::kBadSequence) {
          outcome_.expectedSequence = stream.pageSequence;
          outcome_.foundSequence = header.sequenceNumber;
        }
        return StreamContextEnd::kError;
      }
      // A longer payload cannot be one packet in one page; nothing sized from
      // the length is allocated or read before this check.
      if (header.payloadLength > kMaxPayloadBytes) {
        failAtRecord(header, OutcomeKind::kPayloadTooLarge,
                     outcomeMessage(OutcomeKind::kPayloadTooLarge, decimal(header.payloadLength)));
        return StreamContextEnd::kError;
      }
      switch (handOver(stream, header)) {
        case Handover::kDone:
          break;
        case Handover::kEndOfInput:
          return StreamContextEnd::kEndOfInput;
        case Handover::kFailed:
          failOutput();
          return StreamContextEnd::kError;
      }
      ++stream.pageSequence;
      if (header.lastFlag != 0) stream.endOfStream = true;

      if (!identified_ && !countTowardsBinding(header)) return StreamContextEnd::kError;
      currentId_ = header.streamId;
    }
  }

  enum class Handover { kDone, kEndOfInput, kFailed };

  // Reads the payload of the accepted record `header` and hands the record to
  // the sink. kFailed when the sink fails.
  Handover handOver(Stream& stream, const RecordHeader& header) {
    const uint32_t length = header.payloadLength;
    if (!sink_.needsPayload(stream.handle)) {
      if (!reader_.skipPayload(length)) return Handover::kEndOfInput;
      return sink_.writeRecordFrom(stream.handle, header, nullptr) ? Handover::kDone
                                                                   : Handover::kFailed;
    }
    if (length >= Sink::kInPlacePayloadBytes) {
      if (const uint8_t* payload = reader_.payloadInBuffer(length)) {
        return sink_.writeRecordFrom(stream.handle, header, payload) ? Handover::kDone
                                                                     : Handover::kFailed;
      }
    }
    uint8_t* slot = sink_.payloadSlot(stream.handle, length);
    if (slot == nullptr) return Handover::kFailed;
    if (!reader_.readPayload(length, slot)) return Handover::kEndOfInput;
    return sink_.writeRecord(stream.handle, header) ? Handover::kDone : Handover::kFailed;
  }

  // Checks `header` against `stream`: the first check that fails, or kDone.
  OutcomeKind checkRecord(const RecordHeader& header, const Stream& stream) const {
    if (header.sequenceNumber != stream.pageSequence) return OutcomeKind::kBadSequence;
    if (stream.endOfStream) return OutcomeKind::kRecordAfterLast;
    if (header.firstFlag != 0 && stream.pageSequence != 0) return OutcomeKind::kFirstFlagInMiddle;
    if (header.firstFlag == 0 && stream.pageSequence == 0) return OutcomeKind::kFirstFlagMissing;
    return OutcomeKind::kDone;
  }

  // Counts `header` towards binding the current, unbound stream. False on error.
  bool countTowardsBinding(const RecordHeader& header) {
    if (header.streamId != currentId_) {
      runLength_ = 0;
      return true;
    }
    if (++runLength_ < kIdentifyRunLength) return true;
    if (registry_.contains(currentId_)) {
      failAtRecord(header, OutcomeKind::kStreamAlreadyKnown,
                   outcomeMessage(OutcomeKind::kStreamAlreadyKnown, hex(currentId_)), true);
      return false;
    }
    registry_.bind(currentId_, *unbound_);
    unbound_ = nullptr;
    identified_ = true;
    return true;
  }

  int finalCheck() {
    for (auto& [streamId, stream] : registry_) {
      if (!stream->endOfStream) {
        if (fail(OutcomeKind::kStreamIncomplete,
                 outcomeMessage(OutcomeKind::kStreamIncomplete, hex(streamId)))) {
          outcome_.atEndOfInput = true;
          outcome_.streamId = streamId;
        }
        return 1;
      }
      if (!sink_.close(stream->handle)) return failOutput();
    }
    if (!sink_.confirmOutputs()) return failOutput();
    outcome_.message = outcomeWords(OutcomeKind::kDone).messageStart;
    console_.printLine(outcome_.message);
    return 0;
  }

  // Closes every stream still open. False when one of them fails.
  bool closeAll() {
    bool closed = true;
    auto closeOne = [&](Stream& stream) {
      if (!sink_.close(stream.handle)) {
        failOutput();
        closed = false;
      }
    };
    if (unbound_ != nullptr) closeOne(*unbound_);
    for (auto& [streamId, stream] : registry_) closeOne(*stream);
    return closed;
  }

  // Prints `message`, and keeps it and its `kind` when it is the run's
  // first error: true then. Pages the sink still had on their way to a file
  // that failed to land are that first error instead.
  bool fail(OutcomeKind kind, std::string message) {
    if constexpr (requires { sink_.settle(); }) {
      if (kind != OutcomeKind::kOutputFailed && outcome_.message.empty() && !sink_.settle()) {
        failOutput();
        return false;
      }
    }
    console_.printLine(message);
    if (!outcome_.message.empty()) return false;
    outcome_.kind = kind;
    outcome_.message = std::move(message);
    return true;
  }

  // Reports an error in the record `header`, whose payload has been read
  // when `payloadRead`; true when it is the run's first. The record's offset
  // is worked out from the reader's, since a payload follows its header
  // directly.
  bool failAtRecord(const RecordHeader& header, OutcomeKind kind, std::string message,
                    bool payloadRead = false) {
    if (!fail(kind, std::move(message))) return false;
    outcome_.atRecord = true;
    outcome_.recordOffset =
        reader_.offset() - kRecordHeaderBytes - (payloadRead ? header.payloadLength : 0);
    outcome_.streamId = header.streamId;
    return true;
  }

  // Reports that memory ran out. Always 1.
  int failOutOfMemory() {
    fail(OutcomeKind::kOutOfMemory, kOutOfMemoryMessage);
    return 1;
  }

  // Reports an input that ended other than at its end. Always 1.
  int failInput() {
    if (reader_.inputEnd() == RecordReader::InputEnd::kReadError) {
      fail(OutcomeKind::kReadError,
           outcomeMessage(OutcomeKind::kReadError, printableName(inputPath_)));
    } else {
      fail(OutcomeKind::kInterrupted, outcomeMessage(OutcomeKind::kInterrupted));
    }
    return 1;
  }

  // Reports the sink's last failure. Always 1.
  int failOutput() {
    fail(OutcomeKind::kOutputFailed, sink_.failureMessage());
    return 1;
  }

  RecordReader& reader_;
  std::string inputPath_;
  Console& console_;
  Sink& sink_;
  std::deque<Stream> streams_;  // every stream begun; never moved
  StreamRegistry<Stream> registry_;
  Stream* unbound_ = nullptr;  // the new stream, until bound
  DemuxOutcome outcome_;

  uint16_t currentId_ = 0;
  bool identified_ = false;
  uint32_t runLength_ = 0;
  Stream* current_ = nullptr;
  Stream* next_ = nullptr;  // the bound stream the next context switches to
  bool inputEnded_ = false;
};

}  // namespace marrowgate

#endif  // MARROWGATE_DEMUX_DEMULTIPLEXER_H_
