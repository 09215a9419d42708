// How a run of the demultiplexer ends, in one table: each kind of ending
// with its name in JSON (marrowgate-info's and marrowgate-extract's "kind")
// and the extractor's message, whose part that varies (a stream id, a
// count, a name) stands between the message's start and its end:
//
//   kind                 JSON name            message
//   kDone                done                 Done!
//   kBadSequence         badSequence          Bad seqno!
//   kPayloadTooLarge     payloadTooLarge      Payload too large: N bytes
//   kStreamNotKnown      streamNotKnown       Stream 0xN not known
//   ...                                       (outcome.cc has every row)
//
// Code that needs only an outcome includes this, not the rule engine.

#ifndef MARROWGATE_DEMUX_OUTCOME_H_
#define MARROWGATE_DEMUX_OUTCOME_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marrowgate {

// What ended a run, for a program that tells it in words of its own rather
// than by the message, which stays the extractor's.
enum class OutcomeKind : uint8_t {
  kDone,
  kBadSequence,
  kRecordAfterLast,
  kFirstFlagInMiddle,
  kFirstFlagMissing,
  kPayloadTooLarge,
  kStreamNotKnown,
  kStreamAlreadyKnown,
  kEndedUnidentified,
  kStreamIncomplete,
  kReadError,
  kInterrupted,
  kOutputFailed,  // the sink's line, such as "error writing OUT"
  kOutOfMemory,
};

// One row of the table.
struct OutcomeWords {
  OutcomeKind kind;
  const char* jsonName;
  const char* messageStart;  // the message up to its varying part
  const char* messageEnd;    // and after it; "" for none
};

// Every row, in the order of OutcomeKind.
std::span<const OutcomeWords> outcomeTable();

// The row of `kind`.
const OutcomeWords& outcomeWords(OutcomeKind kind);

// The name of `kind` in JSON: "done", "badSequence", ...
inline const char* outcomeKindName(OutcomeKind kind) { return outcomeWords(kind).jsonName; }

// The message of `kind`, `varying` in its place: outcomeMessage(
// kStreamNotKnown, "20") is "Stream 0x20 not known".
std::string outcomeMessage(OutcomeKind kind, std::string_view varying = {});

// The kind of a run that ended with `message`, as the extractor words it;
// kOutputFailed for a sink's own line.
OutcomeKind outcomeKindOfMessage(std::string_view message);

// The line that ends a run that memory ran out for, whichever part met it.
constexpr char kOutOfMemoryMessage[] = "Out of memory";

// How a run ended.
struct DemuxOutcome {
  int exitStatus = 0;
  OutcomeKind kind = OutcomeKind::kDone;
  std::string message;  // "Done!", or the first error as printed
  // Whether the message is about one record, whose header starts at
  // `recordOffset` in the input; otherwise it is about the end of the input
  // or an output.
  bool atRecord = false;
  uint64_t recordOffset = 0;
  bool atEndOfInput = false;  // the message is about how the input ended
  uint16_t streamId = 0;      // the stream id concerned; 0 when none
  // Of kBadSequence: the sequence numbers expected and found.
  uint32_t expectedSequence = 0;
  uint32_t foundSequence = 0;
};

// Where `outcome`'s error happened, in an input of `inputBytes`: "at the
// record at offset 11563, stream 0x20: expected sequence number 40, found
// 41", or "at the end of the input, offset 20000, stream 0x10"; empty for
// "Done!" and for an error of an output.
std::string outcomeLocation(const DemuxOutcome& outcome, uint64_t inputBytes);

// Appends `outcome` to `text` as the JSON object marrowgate-info and
// marrowgate-extract both print, from its "{" to its "}" and a line break,
// each member on a line of its own `indent` spaces in: exitStatus, kind
// (`kindName` in place of the kind's own name, when given), message,
// recordOffset, atEndOfInput, streamId, expectedSequence, foundSequence and
// location (`location`); what does not apply is null.
void appendOutcomeJson(std::string& text, const DemuxOutcome& outcome, std::string_view location,
                       size_t indent, const char* kindName = nullptr);

}  // namespace marrowgate

#endif  // MARROWGATE_DEMUX_OUTCOME_H_
