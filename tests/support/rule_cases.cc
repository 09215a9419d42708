/*
 * Builds a table of test containers, each together with the console lines, exit status, outcome
 * and per-stream records that a run over it must produce. A case is assembled through chained
 * calls: each one appends records to the container, notes which of them a stream should receive,
 * or fills in the outcome. Because records are placed and expected by the same calls, the
 * deliveries stay in container order. Calls that stop at a record must come at the point where
 * that record belongs, since they take its offset from the container built so far. The table is
 * built once and shared by whoever asks for it.
 */
#include "support/rule_cases.h"

#include <iterator>

namespace marrowgate::test {

namespace {

// Page `sequence` of a well-formed stream of `pageCount` pages, with a
// payload of `length` bytes.
Record sizedPage(uint16_t streamId, uint32_t sequence, uint32_t pageCount, size_t length) {
  Record record = streamPage(streamId, sequence, pageCount);
  record.payload.resize(length);
  for (size_t i = 0; i < length; ++i) {
    // Bytes depend on stream, sequence and position, so a payload given to the wrong stream or
    // shifted shows up. The i / 251 term keeps the pattern from repeating every 256 bytes. With
    // stream 0x10 and sequence 1, byte 0 is 16 + 7 = 23.
    record.payload[i] = static_cast<char>(streamId + sequence * 7 + i + i / 251);
  }
  return record;
}

std::vector<RuleCase> allRuleCases() {
  std::vector<RuleCase> all;
  // The reference returned points into the vector, and the next add may move its elements. Each
  // case must therefore be finished before another is added, which is why named references live in
  // their own blocks.
  auto add = [&](const std::string& name) -> RuleCase& {
    all.push_back(RuleCase{name, {}, {}, {}, {}});
    return all.back();
  };

  add("EmptyInput").expect({writingTo(0), "Stream ended unidentified"}, 1).atEndOfInput();
  add("OneStream").pagesTo(0, 0x10, 0, 20, 20).expect({writingTo(0), "Done!"}, 0);
  add("ThirteenRecordsBind").pagesTo(0, 0x10, 0, 13, 13).expect({writingTo(0), "Done!"}, 0);
  add("TwelveRecordsNeverBind")
      .pagesTo(0, 0x10, 0, 12, 12)
      .expect({writingTo(0), "Stream ended unidentified"}, 1)
      .atEndOfInput();
  // 0x17 differs from 0x10 only in its low three bits, so page 6 still counts towards the 13
  // records of 0x10 that bind the stream.
  add("TagWordLowBitsAreIgnored")
      .pagesTo(0, 0x10, 0, 6, 13)
      .to(0, with(streamPage(0x10, 6, 13), [](Record& r) { r.tagWord = 0x17; }))
      .pagesTo(0, 0x10, 7, 13, 13)
      .expect({writingTo(0), "Done!"}, 0);
  {
    RuleCase& c = add("FillerWordsBetweenRecords");
    for (uint32_t sequence = 0; sequence < 13; ++sequence) {
      // Filler goes straight into the container and not through to(), so no stream is expected to
      // receive it.
      c.container.filler(0xFFFF, 0x0007);
      c.to(0, streamPage(0x10, sequence, 13));
    }
    c.container.filler();
    c.expect({writingTo(0), "Done!"}, 0);
  }
  add("TwoStreamsInSequence")
      .pagesTo(0, 0x10, 0, 20, 20)
      .pagesTo(1, 0x20, 0, 20, 20)
      .expect({writingTo(0), writingTo(1), "Done!"}, 0);
  {
    // Interleaving from the record after the second stream binds, and a
    // third stream starting in the middle of it.
    RuleCase& c = add("InterleavedOnceBound");
    // Each stream first gets 13 records in one stretch, because a stream must be bound before
    // records of another may come between. The ids fall while the stream numbers rise, so
    // numbering by id would fail here.
    c.pagesTo(0, 0x20, 0, 13, 30).pagesTo(1, 0x18, 0, 13, 30);
    for (uint32_t sequence = 13; sequence < 30; ++sequence) {
      c.pagesTo(0, 0x20, sequence, sequence + 1, 30).pagesTo(1, 0x18, sequence, sequence + 1, 30);
      if (sequence == 20) c.pagesTo(2, 0x08, 0, 13, 13);
    }
    c.expect({writingTo(0), writingTo(1), writingTo(2), "Done!"}, 0);
  }
  // Both 0x30 and 0x28 stop short of their 20 pages. The message names 0x28, the lower id,
  // although 0x30 began first.
  add("LowestIncompleteStreamIsNamed")
      .pagesTo(0, 0x10, 0, 13, 13)
      .pagesTo(1, 0x30, 0, 13, 20)
      .pagesTo(2, 0x28, 0, 14, 20)
      .expect({writingTo(0), writingTo(1), writingTo(2), "Stream 0x28 incomplete!"}, 1)
      .atEndOfInput(0x28);
  // The second stream has all of its 12 pages, yet the run fails, because being complete does not
  // make up for never being bound.
  add("LastStreamShorterThanThirteen")
      .pagesTo(0, 0x10, 0, 20, 20)
      .pagesTo(1, 0x20, 0, 12, 12)
      .expect({writingTo(0), writingTo(1), "Stream ended unidentified"}, 1)
      .atEndOfInput();
  add("SkippedSequenceNumber")
      .pagesTo(0, 0x10, 0, 5, 20)
      .rejected(streamPage(0x10, 6, 20))
      .expect({writingTo(0), "Bad seqno!"}, 1)
      .badSequence(5, 6);
  // Sequence 0 starts a new stream only under an id that is not bound yet. Here 0x10 is bound and
  // has had pages 0 to 14, so 15 is expected.
  add("BoundStreamGetsItsOwnIdWithSequenceZero")
      .pagesTo(0, 0x10, 0, 15, 20)
      .rejected(streamPage(0x10, 0, 20))
      .expect({writingTo(0), "Bad seqno!"}, 1)
      .badSequence(15, 0);
  // Page 13 is the next number in order, so the sequence check passes and the end of the stream is
  // what refuses it.
  add("PayloadAfterEndOfStream")
      .pagesTo(0, 0x10, 0, 13, 13)
      .rejected(streamPage(0x10, 13, 20))
      .expect({writingTo(0), "Payload after end of stream!"}, 1);
  // The checks run in a fixed order: the sequence number before the end of
  // the stream, and that before the first flag.
  add("SkippedSequenceNumberAfterEndOfStream")
      .pagesTo(0, 0x10, 0, 13, 13)
      .rejected(streamPage(0x10, 14, 20))
      .expect({writingTo(0), "Bad seqno!"}, 1)
      .badSequence(13, 14);
  add("FirstFlagAfterEndOfStream")
      .pagesTo(0, 0x10, 0, 13, 13)
      .rejected(with(streamPage(0x10, 13, 20), [](Record& r) { r.firstFlag = 1; }))
      .expect({writingTo(0), "Payload after end of stream!"}, 1);
  add("FirstFlagOnLaterPage")
      .pagesTo(0, 0x10, 0, 4, 20)
      .rejected(with(streamPage(0x10, 4, 20), [](Record& r) { r.firstFlag = 1; }))
      .expect({writingTo(0), "First flag set but seqno > 0"}, 1);
  add("NoFirstFlagOnFirstPage")
      .rejected(with(streamPage(0x10, 0, 20), [](Record& r) { r.firstFlag = 0; }))
      .expect({writingTo(0), "First flag not set on seqno == 0"}, 1);
  // The second stream is announced before its first page is refused, so it counts in streamCount()
  // although recordsOf(1) is empty.
  add("NoFirstFlagOnSecondStreamsFirstPage")
      .pagesTo(0, 0x10, 0, 13, 13)
      .rejected(with(streamPage(0x20, 0, 20), [](Record& r) { r.firstFlag = 0; }))
      .expect({writingTo(0), writingTo(1), "First flag not set on seqno == 0"}, 1);
  // The clash of ids is noticed only when the third stream would bind, on its 13th record. That
  // record is handed over first, hence toThenStop().
  add("StreamIdAlreadyBound")
      .pagesTo(0, 0x10, 0, 20, 20)
      .pagesTo(1, 0x20, 0, 13, 20)
      .pagesTo(2, 0x10, 0, 12, 20)
      .toThenStop(2, streamPage(0x10, 12, 20))
      .expect({writingTo(0), writingTo(1), writingTo(2), "Stream 0x10 already known"}, 1);
  add("StreamIdAlreadyBoundButNeverThirteenRecords")
      .pagesTo(0, 0x10, 0, 20, 20)
      .pagesTo(1, 0x20, 0, 13, 13)
      .pagesTo(2, 0x10, 0, 12, 12)
      .expect({writingTo(0), writingTo(1), writingTo(2), "Stream ended unidentified"}, 1)
      .atEndOfInput();
  // Page 6 under another id breaks the run of 0x10 after six records but still goes to stream 0,
  // since sequence numbers carry on across the change.
  add("OtherIdWhileUnboundRestartsTheRun")
      .pagesTo(0, 0x10, 0, 6, 20)
      .to(0, with(streamPage(0x10, 6, 20), [](Record& r) { r.tagWord = 0x30; }))
      .pagesTo(0, 0x10, 7, 20, 20)  // 13 more records, bound on the last
      .expect({writingTo(0), "Done!"}, 0);
  add("OtherIdWhileUnboundDelaysBinding")
      .pagesTo(0, 0x10, 0, 6, 20)
      .to(0, with(streamPage(0x10, 6, 20), [](Record& r) { r.tagWord = 0x30; }))
      .pagesTo(0, 0x10, 7, 19, 20)  // only 12 more: never bound
      .expect({writingTo(0), "Stream ended unidentified"}, 1)
      .atEndOfInput();
  {
    // The stream is bound to the id of the run that reaches 13 records, not
    // to the id it began with, which is then free for a later stream.
    RuleCase& c = add("StreamBindsToTheIdOfTheRun");
    c.pagesTo(0, 0x10, 0, 6, 19);
    for (uint32_t sequence = 6; sequence < 19; ++sequence) {
      c.to(0, with(streamPage(0x10, sequence, 19), [](Record& r) { r.tagWord = 0x30; }));
    }
    c.pagesTo(1, 0x10, 0, 13, 13).expect({writingTo(0), writingTo(1), "Done!"}, 0);
  }
  // While stream 1 is unbound, the next record is taken as its own whatever the id. Page 13 would
  // suit stream 0, but stream 1 has had only page 0, so 1 is expected and 13 found.
  add("NoSwitchWhileUnbound")
      .pagesTo(0, 0x10, 0, 13, 20)
      .pagesTo(1, 0x20, 0, 1, 20)
      .rejected(streamPage(0x10, 13, 20))
      .expect({writingTo(0), writingTo(1), "Bad seqno!"}, 1)
      .badSequence(1, 13);
  // An id not seen before can begin a stream only with sequence 0, so page 3 of 0x40 belongs to
  // nothing.
  add("UnknownStream")
      .pagesTo(0, 0x10, 0, 15, 20)
      .rejected(streamPage(0x40, 3, 20))
      .expect({writingTo(0), "Stream 0x40 not known"}, 1);
  // Only one record carries 0x1f40, but it arrives on the switch back to stream 0, and its line is
  // expected twice.
  add("DiagnosticsAgainAfterSwitch")
      .pagesTo(0, 0x10, 0, 13, 14)
      .pagesTo(1, 0x20, 0, 13, 13)
      .to(0, with(streamPage(0x10, 13, 14), [](Record& r) { r.word28 = 0x1f40; }))
      .expect({writingTo(0), writingTo(1), "head[28] = 0x1f40", "head[28] = 0x1f40", "Done!"}, 0);
  add("UnusualFlagValuesCountAsSet")
      .to(0, with(streamPage(0x10, 0, 13), [](Record& r) { r.firstFlag = 2; }))
      .pagesTo(0, 0x10, 1, 12, 13)
      .to(0, with(streamPage(0x10, 12, 13), [](Record& r) { r.lastFlag = 0xFFFFFFFF; }))
      .expect({writingTo(0), "First flag = 2", "Last flag = 4294967295", "Done!"}, 0);
  // The largest length accepted: PayloadTooLarge below has one byte more and is refused.
  add("LargestPayload")
      .to(0, with(streamPage(0x10, 0, 13), [](Record& r) { r.payload.assign(65024, 'm'); }))
      .pagesTo(0, 0x10, 1, 13, 13)
      .expect({writingTo(0), "Done!"}, 0);
  {
    // Large payloads are handed over where they lie when they lie whole in
    // one block of the input, and gathered when they do not; small ones are
    // always gathered. Two streams of mixed sizes over several blocks take
    // both ways in every order.
    RuleCase& c = add("LargeAndSmallPagesInEveryOrder");
    const size_t lengths[] = {100, 16384, 70, 65024, 30000, 16383, 500, 40000, 0};
    for (uint32_t sequence = 0; sequence < 60; ++sequence) {
      for (uint16_t stream = 0; stream < 2; ++stream) {
        if (sequence < 13 && stream == 1) continue;  // the first stream binds first
        // The second stream runs three entries ahead, so paired pages differ in size: at sequence
        // 13 stream 0 takes entry 4 (30000) and stream 1 entry 7 (40000).
        const size_t length = lengths[(sequence + stream * 3) % std::size(lengths)];
        c.to(stream, sizedPage(static_cast<uint16_t>(0x10 << stream), sequence, 60, length));
      }
      // Once the first stream has its 13 records, the second gets its pages 0 to 12 in one stretch
      // to bind too. The outer loop then alternates the two from page 13.
      if (sequence == 12) {
        for (uint32_t binding = 0; binding < 13; ++binding) {
          c.to(1, sizedPage(0x20, binding, 60, lengths[(binding + 3) % std::size(lengths)]));
        }
      }
    }
    c.expect({writingTo(0), writingTo(1), "Done!"}, 0);
  }
  add("PayloadTooLarge")
      .pagesTo(0, 0x10, 0, 3, 20)
      .rejected(with(streamPage(0x10, 3, 20), [](Record& r) { r.payload.assign(65025, 'm'); }))
      .expect({writingTo(0), "Payload too large: 65025 bytes"}, 1);
  // Refused before anything is allocated for it.
  add("HugeDeclaredLength")
      .pagesTo(0, 0x10, 0, 3, 20)
      .rejected(with(streamPage(0x10, 3, 20), [](Record& r) { r.payloadLength = 0xFFFFFFFF; }))
      .expect({writingTo(0), "Payload too large: 4294967295 bytes"}, 1);
  // This record breaks both rules, and the message shows which check comes first.
  add("SequenceCheckComesBeforeLengthCheck")
      .pagesTo(0, 0x10, 0, 3, 20)
      .rejected(with(streamPage(0x10, 9, 20), [](Record& r) { r.payloadLength = 0xFFFFFFFF; }))
      .expect({writingTo(0), "Bad seqno!"}, 1)
      .badSequence(3, 9);
  {
    // The record cut short is not handed over.
    RuleCase& c = add("PayloadCutShort");
    c.pagesTo(0, 0x10, 0, 13, 20);
    c.container.add(streamPage(0x10, 13, 20)).cut(1);
    c.expect({writingTo(0), "Stream 0x10 incomplete!"}, 1).atEndOfInput(0x10);
  }
  {
    // An input that ends inside a header ends before that record.
    RuleCase& c = add("HeaderCutShortAtTheEnd");
    c.pagesTo(0, 0x10, 0, 13, 13);
    // Cutting the payload and one byte more reaches into the header, so stream 0x20 is never
    // announced and the run still succeeds.
    c.container.add(streamPage(0x20, 0, 13)).cut(streamPage(0x20, 0, 13).payload.size() + 1);
    c.expect({writingTo(0), "Done!"}, 0);
  }
  return all;
}

}  // namespace

ConsoleLine writingTo(size_t stream) {
  // The text stays empty because lines() builds the announcement from the stream number.
  ConsoleLine line("");
  line.announcedStream = stream;
  return line;
}

RuleCase& RuleCase::to(size_t stream, const Record& record) {
  container.add(record);
  deliveries.emplace_back(stream, record);
  return *this;
}

// `last` itself is left out, so 0, 13 gives pages 0 to 12, and equal bounds add nothing.
RuleCase& RuleCase::pagesTo(size_t stream, uint16_t streamId, uint32_t first, uint32_t last,
                            uint32_t pageCount) {
  for (uint32_t sequence = first; sequence < last; ++sequence) {
    to(stream, streamPage(streamId, sequence, pageCount));
  }
  return *this;
}

RuleCase& RuleCase::rejected(const Record& record) {
  // Must come before the record is added: the offset is the container's size at that moment, which
  // is where the record will start.
  atRecord(record);
  container.add(record);
  return *this;
}

RuleCase& RuleCase::toThenStop(size_t stream, const Record& record) {
  atRecord(record);
  return to(stream, record);
}

// `printed` must not be empty, as its last line becomes the outcome's message and decides its
// kind. Other outcome fields are left alone, so what rejected() noted earlier survives.
RuleCase& RuleCase::expect(std::vector<ConsoleLine> printed, int exitStatus) {
  console = std::move(printed);
  outcome.message = console.back().text;
  outcome.kind = outcomeKindOfMessage(outcome.message);
  outcome.exitStatus = exitStatus;
  return *this;
}

RuleCase& RuleCase::atEndOfInput(uint16_t streamId) {
  outcome.atEndOfInput = true;
  outcome.streamId = streamId;
  return *this;
}

RuleCase& RuleCase::badSequence(uint32_t expected, uint32_t found) {
  outcome.expectedSequence = expected;
  outcome.foundSequence = found;
  return *this;
}

std::vector<std::string> RuleCase::lines(
    const std::function<std::string(size_t)>& outputName) const {
  std::vector<std::string> all;
  for (const ConsoleLine& line : console) {
    all.push_back(line.announcedStream ? "Writing Ogg to " + outputName(*line.announcedStream)
                                       : line.text);
  }
  return all;
}

// Counts announcements, not deliveries, so a stream whose first page is refused is included.
size_t RuleCase::streamCount() const {
  size_t count = 0;
  for (const ConsoleLine& line : console) count += line.announcedStream ? 1 : 0;
  return count;
}

std::vector<Record> RuleCase::recordsOf(size_t stream) const {
  std::vector<Record> records;
  for (const auto& [receiver, record] : deliveries) {
    if (receiver == stream) records.push_back(record);
  }
  return records;
}

void RuleCase::atRecord(const Record& record) {
  outcome.atRecord = true;
  outcome.recordOffset = container.bytes().size();
  // Drops the low three bits, which are not part of the id: 0x17 gives 0x10.
  outcome.streamId = static_cast<uint16_t>(record.tagWord & 0xFFF8);
}

// Works on its own copy, leaving the caller's record as it was. `change` is a plain function
// pointer, so a lambda passed here cannot capture anything.
Record with(Record record, void (*change)(Record&)) {
  change(record);
  return record;
}

const std::vector<RuleCase>& ruleCases() {
  // Built on the first call and kept until the program ends, so references to the cases stay valid
  // throughout the tests.
  static const std::vector<RuleCase> all = allRuleCases();
  return all;
}

}  // namespace marrowgate::test
