/*
 * Turns the way a run ended into text, and a message back into its kind, using one constant table.
 * outcomeMessage joins a row's start, the varying part and the row's end; outcomeKindOfMessage
 * tests a message against the same rows, so a change of wording in the table reaches both. The
 * location text and the JSON object are built from a DemuxOutcome and what the caller passes in.
 * No state is kept between calls.
 */
#include "demux/outcome.h"

#include "util/json_text.h"
#include "util/number_format.h"

namespace marrowgate {

namespace {

// A row takes a varying part if its end is not empty or its start ends with a space. The space
// that closes "error reading " therefore matters: without it, outcomeKindOfMessage would accept
// only the bare start.
constexpr OutcomeWords kTable[] = {
    {OutcomeKind::kDone, "done", "Done!", ""},
    {OutcomeKind::kBadSequence, "badSequence", "Bad seqno!", ""},
    {OutcomeKind::kRecordAfterLast, "recordAfterLast", "Payload after end of stream!", ""},
    {OutcomeKind::kFirstFlagInMiddle, "firstFlagInMiddle", "First flag set but seqno > 0", ""},
    {OutcomeKind::kFirstFlagMissing, "firstFlagMissing", "First flag not set on seqno == 0", ""},
    {OutcomeKind::kPayloadTooLarge, "payloadTooLarge", "Payload too large: ", " bytes"},
    {OutcomeKind::kStreamNotKnown, "streamNotKnown", "Stream 0x", " not known"},
    {OutcomeKind::kStreamAlreadyKnown, "streamAlreadyKnown", "Stream 0x", " already known"},
    {OutcomeKind::kEndedUnidentified, "endedUnidentified", "Stream ended unidentified", ""},
    {OutcomeKind::kStreamIncomplete, "streamIncomplete", "Stream 0x", " incomplete!"},
    {OutcomeKind::kReadError, "readError", "error reading ", ""},
    {OutcomeKind::kInterrupted, "interrupted", "Interrupted", ""},
    {OutcomeKind::kOutputFailed, "outputFailed", "", ""},
    {OutcomeKind::kOutOfMemory, "outOfMemory", kOutOfMemoryMessage, ""},
};

// The table is in the order of the kinds, so a kind is its own index.
constexpr bool inKindOrder() {
  for (size_t i = 0; i < std::size(kTable); ++i) {
    if (static_cast<size_t>(kTable[i].kind) != i) return false;
  }
  return true;
}
// outcomeWords indexes the table without a check, so a misplaced or missing row has to stop the
// build. The count relies on kOutOfMemory staying the last kind.
static_assert(inKindOrder() && std::size(kTable) == size_t(OutcomeKind::kOutOfMemory) + 1);

}  // namespace

std::span<const OutcomeWords> outcomeTable() { return kTable; }

const OutcomeWords& outcomeWords(OutcomeKind kind) { return kTable[static_cast<size_t>(kind)]; }

std::string outcomeMessage(OutcomeKind kind, std::string_view varying) {
  const OutcomeWords& words = outcomeWords(kind);
  std::string message = words.messageStart;
  message += varying;
  message += words.messageEnd;
  return message;
}

OutcomeKind outcomeKindOfMessage(std::string_view message) {
  for (const OutcomeWords& words : kTable) {
    // This row has no words to match; its kind is the answer when no other row fits.
    if (words.kind == OutcomeKind::kOutputFailed) continue;
    const std::string_view start = words.messageStart;
    const std::string_view end = words.messageEnd;
    // A message with a varying part has room for it; one without is whole.
    const bool varies = !end.empty() || start.ends_with(' ');
    // The length must exceed start and end together, so the varying part has at least one
    // character: "Stream 0x not known" has 19, exactly 9 + 10, and is refused. Several rows share
    // the start "Stream 0x", and only the end tells them apart.
    if (varies ? message.size() > start.size() + end.size() && message.starts_with(start) &&
                     message.ends_with(end)
               : message == start) {
      return words.kind;
    }
  }
  return OutcomeKind::kOutputFailed;
}

std::string outcomeLocation(const DemuxOutcome& outcome, uint64_t inputBytes) {
  std::string text;
  if (outcome.atRecord) {
    text = "at the record at offset " + std::to_string(outcome.recordOffset) + ", stream 0x" +
           hex(outcome.streamId);
    if (outcome.kind == OutcomeKind::kBadSequence) {
      text += ": expected sequence number " + std::to_string(outcome.expectedSequence) +
              ", found " + std::to_string(outcome.foundSequence);
    }
  } else if (outcome.atEndOfInput) {
    text = "at the end of the input, offset " + std::to_string(inputBytes);
    if (outcome.streamId != 0) text += ", stream 0x" + hex(outcome.streamId);
  }
  return text;
}

void appendOutcomeJson(std::string& text, const DemuxOutcome& outcome, std::string_view location,
                       size_t indent, const char* kindName) {
  bool first = true;
  // Writes the separator before each name, so no comma trails the last member. The value must be
  // appended straight after the call.
  auto member = [&](const char* name) {
    text += first ? "{\n" : ",\n";
    first = false;
    text.append(indent, ' ');
    text += '"';
    text += name;
    text += "\": ";
  };
  auto numberOrNull = [&](bool present, uint64_t value) {
    text += present ? std::to_string(value) : "null";
  };
  const bool badSequence = outcome.kind == OutcomeKind::kBadSequence;
  member("exitStatus");
  text += std::to_string(outcome.exitStatus);
  member("kind");
  appendJsonString(text, kindName != nullptr ? kindName : outcomeKindName(outcome.kind));
  member("message");
  appendJsonString(text, outcome.message);
  member("recordOffset");
  // The flag decides, not the value, because 0 is a valid offset.
  numberOrNull(outcome.atRecord, outcome.recordOffset);
  member("atEndOfInput");
  text += outcome.atEndOfInput ? "true" : "false";
  member("streamId");
  numberOrNull(outcome.streamId != 0, outcome.streamId);
  member("expectedSequence");
  numberOrNull(badSequence, outcome.expectedSequence);
  member("foundSequence");
  numberOrNull(badSequence, outcome.foundSequence);
  member("location");
  if (location.empty()) {
    text += "null";
  } else {
    appendJsonString(text, location);
  }
  text += '\n';
  // The closing brace stands two spaces left of the members; below 2 the unsigned subtraction
  // would wrap, so 0 is used.
  text.append(indent >= 2 ? indent - 2 : 0, ' ');
  text += "}\n";
}

}  // namespace marrowgate
