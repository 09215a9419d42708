#include "demux/demultiplexer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/output_names.h"
#include "support/container_builder.h"
#include "support/output_path.h"

namespace marrowgate {
namespace {

using test::ContainerBuilder;
using test::Record;
using test::streamPage;

constexpr size_t kNever = std::numeric_limits<size_t>::max();
const char kInput[] = "in";

// One record as a sink received it.
struct Delivery {
  size_t stream;  // the stream's number, in the order streams began
  RecordHeader header;
  std::string payload;
  bool payloadGiven = true;  // false when handed over without its payload
};

// What the sink knows of one stream.
struct RecordedStream {
  size_t number;
  std::string name;
  bool closed = false;
};

// A sink that writes nothing but remembers every call, so that a test can
// see which stream each record went to, in which order, and that every
// stream was closed. It can be told to fail at a given point, as a real
// output does on a full disk.
class RecordingSink {
 public:
  using Handle = RecordedStream*;
  // Payloads of 100 bytes and more come in place where they can, the others
  // through the slot, so that fixtures with mixed lengths take both ways.
  static constexpr uint32_t kInPlacePayloadBytes = 100;

  size_t failBeginAt = kNever;  // the number of the stream whose beginStream fails
  size_t failWriteAt = kNever;  // the index of the delivery that fails
  bool skipPayloads = false;    // whether needsPayload says no
  bool failConfirm = false;     // whether confirmOutputs says no

  Handle beginStream(size_t number) {
    numbers.push_back(number);
    // Announced as the extractor's outputs announce their files, so that the
    // lines show where each stream began.
    std::string name = test::outputPath(kInput, number);
    console->printLine(writingOggLine(name));
    if (streams.size() == failBeginAt) return nullptr;
    return &streams.emplace_back(RecordedStream{number, std::move(name)});
  }
  bool needsPayload(Handle) const { return !skipPayloads; }
  uint8_t* payloadSlot(Handle, uint32_t payloadLength) {
    slot_.assign(payloadLength, 0);
    return slot_.data();
  }
  bool writeRecord(Handle stream, const RecordHeader& header) {
    return deliver(stream, header, slot_.data(), true);
  }
  bool writeRecordFrom(Handle stream, const RecordHeader& header, const uint8_t* payload) {
    EXPECT_TRUE(skipPayloads || header.payloadLength >= kInPlacePayloadBytes)
        << "a short payload handed over in place";
    return deliver(stream, header, payload, payload != nullptr);
  }
  bool close(Handle stream) {
    stream->closed = true;
    return true;
  }
  bool confirmOutputs() {
    ++confirmations;
    for (const RecordedStream& stream : streams) {
      EXPECT_TRUE(stream.closed) << "stream " << stream.number << " confirmed while open";
    }
    return !failConfirm;
  }
  std::string failureMessage() const { return "the sink failed"; }

  Console* console = nullptr;   // where each stream is announced
  std::vector<size_t> numbers;  // every stream asked for, failed or not
  std::deque<RecordedStream> streams;
  std::vector<Delivery> deliveries;
  int confirmations = 0;

 private:
  bool deliver(Handle stream, const RecordHeader& header, const uint8_t* payload, bool given) {
    EXPECT_FALSE(stream->closed) << "a record for closed stream " << stream->number;
    if (deliveries.size() == failWriteAt) return false;
    Delivery delivery{stream->number, header, {}, given};
    if (given)
      delivery.payload.assign(reinterpret_cast<const char*>(payload), header.payloadLength);
    deliveries.push_back(std::move(delivery));
    return true;
  }

  std::vector<uint8_t> slot_;
};

// The kind of run that ends in `message`, as the extractor words it.
OutcomeKind kindOf(const std::string& message) {
  const struct {
    const char* start;
    const char* end;
    OutcomeKind kind;
  } kinds[] = {
      {"Done!", "", OutcomeKind::kDone},
      {"Bad seqno!", "", OutcomeKind::kBadSequence},
      {"Payload after end of stream!", "", OutcomeKind::kRecordAfterLast},
      {"First flag set but seqno > 0", "", OutcomeKind::kFirstFlagInMiddle},
      {"First flag not set on seqno == 0", "", OutcomeKind::kFirstFlagMissing},
      {"Payload too large: ", " bytes", OutcomeKind::kPayloadTooLarge},
      {"Stream 0x", " not known", OutcomeKind::kStreamNotKnown},
      {"Stream 0x", " already known", OutcomeKind::kStreamAlreadyKnown},
      {"Stream ended unidentified", "", OutcomeKind::kEndedUnidentified},
      {"Stream 0x", " incomplete!", OutcomeKind::kStreamIncomplete},
      {"error reading ", "", OutcomeKind::kReadError},
      {"Interrupted", "", OutcomeKind::kInterrupted},
      {"Out of memory", "", OutcomeKind::kOutOfMemory},
  };
  for (const auto& k : kinds) {
    if (message.starts_with(k.start) && message.ends_with(k.end)) return k.kind;
  }
  return OutcomeKind::kOutputFailed;  // the sink's own line
}

// A container and everything the demultiplexer must make of it.
struct DemuxCase {
  std::string name;
  ContainerBuilder container;
  std::vector<std::pair<size_t, Record>> deliveries;  // stream and record, in order
  std::vector<std::string> lines;
  DemuxOutcome outcome;
  size_t failBeginAt = kNever;
  size_t failWriteAt = kNever;
  bool failConfirm = false;

  // Adds `record` and expects it as the next record handed to `stream`.
  DemuxCase& to(size_t stream, const Record& record) {
    container.add(record);
    deliveries.emplace_back(stream, record);
    return *this;
  }
  // Pages [first, last) of a well-formed stream of `pageCount` pages.
  DemuxCase& pagesTo(size_t stream, uint16_t streamId, uint32_t first, uint32_t last,
                     uint32_t pageCount) {
    for (uint32_t sequence = first; sequence < last; ++sequence) {
      to(stream, streamPage(streamId, sequence, pageCount));
    }
    return *this;
  }
  // Adds `record`, which the run must stop at without handing it over.
  DemuxCase& rejected(const Record& record) {
    atRecord(record);
    container.add(record);
    return *this;
  }
  // Adds `record`, which is handed to `stream` before the run stops at it.
  DemuxCase& toThenStop(size_t stream, const Record& record) {
    atRecord(record);
    return to(stream, record);
  }
  // The lines printed, the last one the outcome's message, and the exit status.
  DemuxCase& expect(std::vector<std::string> printed, int exitStatus) {
    lines = std::move(printed);
    outcome.message = lines.back();
    outcome.kind = kindOf(outcome.message);
    outcome.exitStatus = exitStatus;
    return *this;
  }
  // The run stops at the end of the input, about `streamId` (0: no stream).
  DemuxCase& atEndOfInput(uint16_t streamId = 0) {
    outcome.atEndOfInput = true;
    outcome.streamId = streamId;
    return *this;
  }
  DemuxCase& badSequence(uint32_t expected, uint32_t found) {
    outcome.expectedSequence = expected;
    outcome.foundSequence = found;
    return *this;
  }

 private:
  void atRecord(const Record& record) {
    outcome.atRecord = true;
    outcome.recordOffset = container.bytes().size();
    outcome.streamId = static_cast<uint16_t>(record.tagWord & 0xFFF8);
  }
};

std::string writing(size_t stream) { return "Writing Ogg to " + test::outputPath(kInput, stream); }

Record with(Record record, void (*change)(Record&)) {
  change(record);
  return record;
}

std::vector<DemuxCase> demuxCases() {
  std::vector<DemuxCase> all;
  auto add = [&](const std::string& name) -> DemuxCase& {
    all.push_back(DemuxCase{name, {}, {}, {}, {}});
    return all.back();
  };

  add("EmptyInput").expect({writing(0), "Stream ended unidentified"}, 1).atEndOfInput();
  add("ThirteenRecordsBind").pagesTo(0, 0x10, 0, 13, 13).expect({writing(0), "Done!"}, 0);
  add("TwelveRecordsNeverBind")
      .pagesTo(0, 0x10, 0, 12, 12)
      .expect({writing(0), "Stream ended unidentified"}, 1)
      .atEndOfInput();
  add("TagWordLowBitsAreIgnored")
      .pagesTo(0, 0x10, 0, 6, 13)
      .to(0, with(streamPage(0x10, 6, 13), [](Record& r) { r.tagWord = 0x17; }))
      .pagesTo(0, 0x10, 7, 13, 13)
      .expect({writing(0), "Done!"}, 0);
  {
    DemuxCase& c = add("FillerWordsBetweenRecords");
    for (uint32_t sequence = 0; sequence < 13; ++sequence) {
      c.container.filler(0xFFFF, 0x0007);
      c.to(0, streamPage(0x10, sequence, 13));
    }
    c.container.filler();
    c.expect({writing(0), "Done!"}, 0);
  }
  add("TwoStreamsInSequence")
      .pagesTo(0, 0x10, 0, 20, 20)
      .pagesTo(1, 0x20, 0, 20, 20)
      .expect({writing(0), writing(1), "Done!"}, 0);
  {
    // Interleaving from the record after the second stream binds, and a
    // third stream starting in the middle of it.
    DemuxCase& c = add("InterleavedOnceBound");
    c.pagesTo(0, 0x20, 0, 13, 30).pagesTo(1, 0x18, 0, 13, 30);
    for (uint32_t sequence = 13; sequence < 30; ++sequence) {
      c.pagesTo(0, 0x20, sequence, sequence + 1, 30).pagesTo(1, 0x18, sequence, sequence + 1, 30);
      if (sequence == 20) c.pagesTo(2, 0x08, 0, 13, 13);
    }
    c.expect({writing(0), writing(1), writing(2), "Done!"}, 0);
  }
  add("LowestIncompleteStreamIsNamed")
      .pagesTo(0, 0x10, 0, 13, 13)
      .pagesTo(1, 0x30, 0, 13, 20)
      .pagesTo(2, 0x28, 0, 14, 20)
      .expect({writing(0), writing(1), writing(2), "Stream 0x28 incomplete!"}, 1)
      .atEndOfInput(0x28);
  add("LastStreamShorterThanThirteen")
      .pagesTo(0, 0x10, 0, 20, 20)
      .pagesTo(1, 0x20, 0, 12, 12)
      .expect({writing(0), writing(1), "Stream ended unidentified"}, 1)
      .atEndOfInput();
  add("SkippedSequenceNumber")
      .pagesTo(0, 0x10, 0, 5, 20)
      .rejected(streamPage(0x10, 6, 20))
      .expect({writing(0), "Bad seqno!"}, 1)
      .badSequence(5, 6);
  add("BoundStreamGetsItsOwnIdWithSequenceZero")
      .pagesTo(0, 0x10, 0, 15, 20)
      .rejected(streamPage(0x10, 0, 20))
      .expect({writing(0), "Bad seqno!"}, 1)
      .badSequence(15, 0);
  add("PayloadAfterEndOfStream")
      .pagesTo(0, 0x10, 0, 13, 13)
      .rejected(streamPage(0x10, 13, 20))
      .expect({writing(0), "Payload after end of stream!"}, 1);
  // The checks run in a fixed order: the sequence number before the end of
  // the stream, and that before the first flag.
  add("SkippedSequenceNumberAfterEndOfStream")
      .pagesTo(0, 0x10, 0, 13, 13)
      .rejected(streamPage(0x10, 14, 20))
      .expect({writing(0), "Bad seqno!"}, 1)
      .badSequence(13, 14);
  add("FirstFlagAfterEndOfStream")
      .pagesTo(0, 0x10, 0, 13, 13)
      .rejected(with(streamPage(0x10, 13, 20), [](Record& r) { r.firstFlag = 1; }))
      .expect({writing(0), "Payload after end of stream!"}, 1);
  add("FirstFlagOnLaterPage")
      .pagesTo(0, 0x10, 0, 4, 20)
      .rejected(with(streamPage(0x10, 4, 20), [](Record& r) { r.firstFlag = 1; }))
      .expect({writing(0), "First flag set but seqno > 0"}, 1);
  add("NoFirstFlagOnFirstPage")
      .rejected(with(streamPage(0x10, 0, 20), [](Record& r) { r.firstFlag = 0; }))
      .expect({writing(0), "First flag not set on seqno == 0"}, 1);
  add("NoFirstFlagOnSecondStreamsFirstPage")
      .pagesTo(0, 0x10, 0, 13, 13)
      .rejected(with(streamPage(0x20, 0, 20), [](Record& r) { r.firstFlag = 0; }))
      .expect({writing(0), writing(1), "First flag not set on seqno == 0"}, 1);
  add("StreamIdAlreadyBound")
      .pagesTo(0, 0x10, 0, 20, 20)
      .pagesTo(1, 0x20, 0, 13, 20)
      .pagesTo(2, 0x10, 0, 12, 20)
      .toThenStop(2, streamPage(0x10, 12, 20))
      .expect({writing(0), writing(1), writing(2), "Stream 0x10 already known"}, 1);
  add("StreamIdAlreadyBoundButNeverThirteenRecords")
      .pagesTo(0, 0x10, 0, 20, 20)
      .pagesTo(1, 0x20, 0, 13, 13)
      .pagesTo(2, 0x10, 0, 12, 12)
      .expect({writing(0), writing(1), writing(2), "Stream ended unidentified"}, 1)
      .atEndOfInput();
  add("OtherIdWhileUnboundRestartsTheRun")
      .pagesTo(0, 0x10, 0, 6, 20)
      .to(0, with(streamPage(0x10, 6, 20), [](Record& r) { r.tagWord = 0x30; }))
      .pagesTo(0, 0x10, 7, 20, 20)  // 13 more records, bound on the last
      .expect({writing(0), "Done!"}, 0);
  add("OtherIdWhileUnboundDelaysBinding")
      .pagesTo(0, 0x10, 0, 6, 20)
      .to(0, with(streamPage(0x10, 6, 20), [](Record& r) { r.tagWord = 0x30; }))
      .pagesTo(0, 0x10, 7, 19, 20)  // only 12 more: never bound
      .expect({writing(0), "Stream ended unidentified"}, 1)
      .atEndOfInput();
  {
    // The stream is bound to the id of the run that reaches 13 records, not
    // to the id it began with, which is then free for a later stream.
    DemuxCase& c = add("StreamBindsToTheIdOfTheRun");
    c.pagesTo(0, 0x10, 0, 6, 19);
    for (uint32_t sequence = 6; sequence < 19; ++sequence) {
      c.to(0, with(streamPage(0x10, sequence, 19), [](Record& r) { r.tagWord = 0x30; }));
    }
    c.pagesTo(1, 0x10, 0, 13, 13).expect({writing(0), writing(1), "Done!"}, 0);
  }
  add("NoSwitchWhileUnbound")
      .pagesTo(0, 0x10, 0, 13, 20)
      .pagesTo(1, 0x20, 0, 1, 20)
      .rejected(streamPage(0x10, 13, 20))
      .expect({writing(0), writing(1), "Bad seqno!"}, 1)
      .badSequence(1, 13);
  add("UnknownStream")
      .pagesTo(0, 0x10, 0, 15, 20)
      .rejected(streamPage(0x40, 3, 20))
      .expect({writing(0), "Stream 0x40 not known"}, 1);
  add("DiagnosticsAgainAfterSwitch")
      .pagesTo(0, 0x10, 0, 13, 14)
      .pagesTo(1, 0x20, 0, 13, 13)
      .to(0, with(streamPage(0x10, 13, 14), [](Record& r) { r.word28 = 0x1f40; }))
      .expect({writing(0), writing(1), "head[28] = 0x1f40", "head[28] = 0x1f40", "Done!"}, 0);
  add("UnusualFlagValuesCountAsSet")
      .to(0, with(streamPage(0x10, 0, 13), [](Record& r) { r.firstFlag = 2; }))
      .pagesTo(0, 0x10, 1, 12, 13)
      .to(0, with(streamPage(0x10, 12, 13), [](Record& r) { r.lastFlag = 0xFFFFFFFF; }))
      .expect({writing(0), "First flag = 2", "Last flag = 4294967295", "Done!"}, 0);
  add("LargestPayload")
      .to(0, with(streamPage(0x10, 0, 13), [](Record& r) { r.payload.assign(65024, 'm'); }))
      .pagesTo(0, 0x10, 1, 13, 13)
      .expect({writing(0), "Done!"}, 0);
  add("PayloadTooLarge")
      .pagesTo(0, 0x10, 0, 3, 20)
      .rejected(with(streamPage(0x10, 3, 20), [](Record& r) { r.payload.assign(65025, 'm'); }))
      .expect({writing(0), "Payload too large: 65025 bytes"}, 1);
  add("HugeDeclaredLength")
      .pagesTo(0, 0x10, 0, 3, 20)
      .rejected(with(streamPage(0x10, 3, 20), [](Record& r) { r.payloadLength = 0xFFFFFFFF; }))
      .expect({writing(0), "Payload too large: 4294967295 bytes"}, 1);
  add("SequenceCheckComesBeforeLengthCheck")
      .pagesTo(0, 0x10, 0, 3, 20)
      .rejected(with(streamPage(0x10, 9, 20), [](Record& r) { r.payloadLength = 0xFFFFFFFF; }))
      .expect({writing(0), "Bad seqno!"}, 1)
      .badSequence(3, 9);
  {
    DemuxCase& c = add("PayloadCutShort");
    c.pagesTo(0, 0x10, 0, 13, 20);
    c.container.add(streamPage(0x10, 13, 20)).cut(1);
    c.expect({writing(0), "Stream 0x10 incomplete!"}, 1).atEndOfInput(0x10);
  }
  {
    // An input that ends inside a header ends before that record.
    DemuxCase& c = add("HeaderCutShortAtTheEnd");
    c.pagesTo(0, 0x10, 0, 13, 13);
    c.container.add(streamPage(0x20, 0, 13)).cut(streamPage(0x20, 0, 13).payload.size() + 1);
    c.expect({writing(0), "Done!"}, 0);
  }
  {
    DemuxCase& c = add("SecondStreamCannotBegin");
    c.pagesTo(0, 0x10, 0, 13, 13);
    c.container.add(streamPage(0x20, 0, 13));
    c.expect({writing(0), writing(1), "the sink failed"}, 1).failBeginAt = 1;
  }
  {
    DemuxCase& c = add("WriteFails");
    c.pagesTo(0, 0x10, 0, 13, 20).pagesTo(1, 0x20, 0, 13, 20).pagesTo(0, 0x10, 13, 14, 20);
    c.container.add(streamPage(0x20, 13, 20));
    c.expect({writing(0), writing(1), "the sink failed"}, 1).failWriteAt = 27;
  }
  {
    // Every stream whole and closed, but what the sink made of them is not
    // as it left it: no "Done!".
    DemuxCase& c = add("ConfirmFails");
    c.pagesTo(0, 0x10, 0, 13, 14).pagesTo(1, 0x20, 0, 14, 14).pagesTo(0, 0x10, 13, 14, 14);
    c.expect({writing(0), writing(1), "the sink failed"}, 1).failConfirm = true;
  }
  return all;
}

void PrintTo(const DemuxCase& c, std::ostream* out) { *out << c.name; }

// Runs a Demultiplexer over a container in a temporary file, with its
// console on another.
class DemultiplexerFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    for (std::FILE* file : {input_, consoleFile_}) {
      if (file != nullptr) std::fclose(file);
    }
  }

  // Runs the demultiplexer over `bytes` into `sink`; the exit status.
  int run(const std::string& bytes, RecordingSink& sink, size_t bufferBytes) {
    input_ = std::tmpfile();
    consoleFile_ = std::tmpfile();
    EXPECT_NE(input_, nullptr);
    EXPECT_NE(consoleFile_, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), input_);
    std::rewind(input_);
    Console console(consoleFile_);
    sink.console = &console;
    RecordReader reader(input_, console, bufferBytes);
    EXPECT_TRUE(reader.prime());
    Demultiplexer<RecordingSink> demultiplexer(reader, kInput, console, sink);
    const int status = demultiplexer.run();
    outcome_ = demultiplexer.outcome();
    return status;
  }

  // The lines printed on the console.
  std::vector<std::string> printed() {
    std::vector<std::string> lines(1);
    std::rewind(consoleFile_);
    for (int c; (c = std::fgetc(consoleFile_)) != EOF;) {
      if (c == '\n') {
        lines.emplace_back();
      } else {
        lines.back().push_back(static_cast<char>(c));
      }
    }
    EXPECT_EQ(lines.back(), "") << "the last line is not ended";
    lines.pop_back();
    return lines;
  }

  std::FILE* input_ = nullptr;
  std::FILE* consoleFile_ = nullptr;
  DemuxOutcome outcome_;
};

// Each case runs with several read sizes, so that blocks also end inside
// headers, payloads and filler words, and a header read again after a switch
// of stream lies across two blocks.
class DemultiplexerTest : public DemultiplexerFixture,
                          public ::testing::WithParamInterface<std::tuple<DemuxCase, size_t>> {};

TEST_P(DemultiplexerTest, FollowsTheRules) {
  const auto& [c, bufferBytes] = GetParam();
  RecordingSink sink;
  sink.failBeginAt = c.failBeginAt;
  sink.failWriteAt = c.failWriteAt;
  sink.failConfirm = c.failConfirm;
  const int status = run(c.container.bytes(), sink, bufferBytes);

  EXPECT_EQ(printed(), c.lines);
  EXPECT_EQ(status, c.outcome.exitStatus);
  EXPECT_EQ(outcome_.exitStatus, c.outcome.exitStatus);
  EXPECT_EQ(outcome_.message, c.outcome.message);
  EXPECT_EQ(outcome_.atRecord, c.outcome.atRecord);
  EXPECT_EQ(outcome_.recordOffset, c.outcome.recordOffset);
  EXPECT_EQ(outcome_.atEndOfInput, c.outcome.atEndOfInput);
  EXPECT_EQ(outcome_.streamId, c.outcome.streamId);
  EXPECT_EQ(outcome_.kind, c.outcome.kind) << outcomeKindName(outcome_.kind);
  EXPECT_EQ(outcome_.expectedSequence, c.outcome.expectedSequence);
  EXPECT_EQ(outcome_.foundSequence, c.outcome.foundSequence);

  // Streams are asked for by their numbers in turn, one for each "Writing Ogg
  // to" line.
  std::vector<size_t> announced;
  for (const std::string& line : c.lines) {
    if (line.starts_with("Writing Ogg to ")) announced.push_back(announced.size());
  }
  EXPECT_EQ(sink.numbers, announced);
  for (const RecordedStream& stream : sink.streams) {
    EXPECT_TRUE(stream.closed) << "stream " << stream.number << " left open";
  }
  // Asked once, after every stream is complete, and before "Done!".
  EXPECT_EQ(sink.confirmations, c.failConfirm || c.outcome.exitStatus == 0 ? 1 : 0);

  ASSERT_EQ(sink.deliveries.size(), c.deliveries.size());
  for (size_t i = 0; i < c.deliveries.size(); ++i) {
    SCOPED_TRACE("delivery " + std::to_string(i));
    const Delivery& got = sink.deliveries[i];
    const auto& [stream, record] = c.deliveries[i];
    EXPECT_EQ(got.stream, stream);
    EXPECT_EQ(got.header.streamId, record.tagWord & 0xFFF8);
    EXPECT_EQ(got.header.payloadLength, record.payload.size());
    EXPECT_EQ(got.header.firstFlag, record.firstFlag);
    EXPECT_EQ(got.header.lastFlag, record.lastFlag);
    EXPECT_EQ(got.header.granule, record.granule);
    EXPECT_EQ(got.header.sequenceNumber, record.sequenceNumber);
    EXPECT_TRUE(got.payloadGiven);
    EXPECT_TRUE(got.payload == record.payload);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, DemultiplexerTest,
                         ::testing::Combine(::testing::ValuesIn(demuxCases()),
                                            ::testing::Values(37, 4096,
                                                              RecordReader::kDefaultBufferBytes)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// A sink that needs no payload gets every record without one, the payloads
// skipped, and the same streams and outcome as one that reads them.
TEST_F(DemultiplexerFixture, SkippedPayloadsStillFollowTheRules) {
  ContainerBuilder container;
  container.stream(0x10, 13).pages(0x20, 0, 13, 20).add(streamPage(0x10, 5, 20));
  RecordingSink sink;
  sink.skipPayloads = true;
  EXPECT_EQ(run(container.bytes(), sink, 64), 1);
  EXPECT_EQ(printed(), (std::vector<std::string>{writing(0), writing(1), "Bad seqno!"}));
  EXPECT_EQ(outcome_.recordOffset,
            container.bytes().size() - kRecordHeaderBytes - streamPage(0x10, 5, 20).payload.size());
  ASSERT_EQ(sink.deliveries.size(), 26u);
  for (size_t i = 0; i < sink.deliveries.size(); ++i) {
    EXPECT_EQ(sink.deliveries[i].stream, i / 13);
    EXPECT_EQ(sink.deliveries[i].header.sequenceNumber, i % 13);
    EXPECT_FALSE(sink.deliveries[i].payloadGiven);
  }
}

}  // namespace
}  // namespace marrowgate
