/*
 * Turns how a demultiplexer run ended into text, working only from the values passed in. One
 * function maps the kind to a fixed identifier, the other builds a phrase from the position fields
 * the run filled in.
 */
#include "demux/demultiplexer.h"

namespace marrowgate {

const char* outcomeKindName(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::kDone:
      return "done";
    case OutcomeKind::kBadSequence:
      return "badSequence";
    case OutcomeKind::kRecordAfterLast:
      return "recordAfterLast";
    case OutcomeKind::kFirstFlagInMiddle:
      return "firstFlagInMiddle";
    case OutcomeKind::kFirstFlagMissing:
      return "firstFlagMissing";
    case OutcomeKind::kPayloadTooLarge:
      return "payloadTooLarge";
    case OutcomeKind::kStreamNotKnown:
      return "streamNotKnown";
    case OutcomeKind::kStreamAlreadyKnown:
      return "streamAlreadyKnown";
    case OutcomeKind::kEndedUnidentified:
      return "endedUnidentified";
    case OutcomeKind::kStreamIncomplete:
      return "streamIncomplete";
    case OutcomeKind::kReadError:
      return "readError";
    case OutcomeKind::kInterrupted:
      return "interrupted";
    case OutcomeKind::kOutputFailed:
      return "outputFailed";
    case OutcomeKind::kOutOfMemory:
      return "outOfMemory";
  }
  // Every enumerator returns above, so only a value outside the enumeration gets here.
  return "done";
}

std::string outcomeLocation(const DemuxOutcome& outcome, uint64_t inputBytes) {
  std::string text;
  if (outcome.atRecord) {
    text = "at the record at offset " + std::to_string(outcome.recordOffset) + ", stream 0x" +
           hex(outcome.streamId);
    // The run fills in both sequence numbers for this kind alone; for any other they stay 0.
    if (outcome.kind == OutcomeKind::kBadSequence) {
      text += ": expected sequence number " + std::to_string(outcome.expectedSequence) +
              ", found " + std::to_string(outcome.foundSequence);
    }
  } else if (outcome.atEndOfInput) {
    text = "at the end of the input, offset " + std::to_string(inputBytes);
    // A stream that ended unidentified leaves the id 0, so only the offset is told.
    if (outcome.streamId != 0) text += ", stream 0x" + hex(outcome.streamId);
  }
  // Still empty after a read error, an interruption or memory running out, which set neither flag.
  return text;
}

}  // namespace marrowgate
