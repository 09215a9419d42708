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

#include "output/output_names.h"
#include "support/container_builder.h"
#include "support/output_path.h"
#include "support/rule_cases.h"

namespace marrowgate {
namespace {

using test::ContainerBuilder;
using test::Record;
using test::RuleCase;
using test::ruleCases;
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

// The line announcing the output of the stream numbered `stream`.
std::string writing(size_t stream) { return writingOggLine(test::outputPath(kInput, stream)); }

// A rule case whose sink fails, as a real output does on a full disk.
struct SinkFailureCase {
  RuleCase rules;
  size_t failBeginAt = kNever;
  size_t failWriteAt = kNever;
  bool failConfirm = false;
};

void PrintTo(const SinkFailureCase& c, std::ostream* out) { *out << c.rules.name; }

std::vector<SinkFailureCase> sinkFailureCases() {
  std::vector<SinkFailureCase> all;
  auto add = [&](const std::string& name) -> SinkFailureCase& {
    all.push_back(SinkFailureCase{RuleCase{name, {}, {}, {}, {}}});
    return all.back();
  };
  {
    SinkFailureCase& c = add("SecondStreamCannotBegin");
    c.rules.pagesTo(0, 0x10, 0, 13, 13);
    c.rules.container.add(streamPage(0x20, 0, 13));
    c.rules.expect({test::writingTo(0), test::writingTo(1), "the sink failed"}, 1);
    c.failBeginAt = 1;
  }
  {
    SinkFailureCase& c = add("WriteFails");
    c.rules.pagesTo(0, 0x10, 0, 13, 20).pagesTo(1, 0x20, 0, 13, 20).pagesTo(0, 0x10, 13, 14, 20);
    c.rules.container.add(streamPage(0x20, 13, 20));
    c.rules.expect({test::writingTo(0), test::writingTo(1), "the sink failed"}, 1);
    c.failWriteAt = 27;
  }
  {
    // Every stream whole and closed, but what the sink made of them is not
    // as it left it: no "Done!".
    SinkFailureCase& c = add("ConfirmFails");
    c.rules.pagesTo(0, 0x10, 0, 13, 14).pagesTo(1, 0x20, 0, 14, 14).pagesTo(0, 0x10, 13, 14, 14);
    c.rules.expect({test::writingTo(0), test::writingTo(1), "the sink failed"}, 1);
    c.failConfirm = true;
  }
  return all;
}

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

  // Runs `c` through the demultiplexer with a sink set up by `sink`, read
  // `bufferBytes` at a time, and checks the sink received exactly the case's
  // streams and records, and the console and outcome are the case's.
  void expectRun(const RuleCase& c, RecordingSink& sink, size_t bufferBytes) {
    const int status = run(c.container.bytes(), sink, bufferBytes);
    const std::vector<std::string> lines =
        c.lines([](size_t stream) { return test::outputPath(kInput, stream); });

    EXPECT_EQ(printed(), lines);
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

    // Streams are asked for by their numbers in turn, one for each "Writing
    // Ogg to" line.
    std::vector<size_t> announced;
    for (const std::string& line : lines) {
      if (line.starts_with("Writing Ogg to ")) announced.push_back(announced.size());
    }
    EXPECT_EQ(sink.numbers, announced);
    for (const RecordedStream& stream : sink.streams) {
      EXPECT_TRUE(stream.closed) << "stream " << stream.number << " left open";
    }
    // Asked once, after every stream is complete, and before "Done!".
    EXPECT_EQ(sink.confirmations, sink.failConfirm || c.outcome.exitStatus == 0 ? 1 : 0);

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

  std::FILE* input_ = nullptr;
  std::FILE* consoleFile_ = nullptr;
  DemuxOutcome outcome_;
};

// Each case runs with several read sizes, so that blocks also end inside
// headers, payloads and filler words, and a header read again after a switch
// of stream lies across two blocks.
const auto kBufferSizes = ::testing::Values(37, 4096, RecordReader::kDefaultBufferBytes);

const std::string& nameOf(const RuleCase& c) { return c.name; }
const std::string& nameOf(const SinkFailureCase& c) { return c.rules.name; }

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, size_t>>& info) {
  return nameOf(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
}

class DemultiplexerTest : public DemultiplexerFixture,
                          public ::testing::WithParamInterface<std::tuple<RuleCase, size_t>> {};

TEST_P(DemultiplexerTest, FollowsTheRules) {
  const auto& [c, bufferBytes] = GetParam();
  RecordingSink sink;
  expectRun(c, sink, bufferBytes);
}

INSTANTIATE_TEST_SUITE_P(Rules, DemultiplexerTest,
                         ::testing::Combine(::testing::ValuesIn(ruleCases()), kBufferSizes),
                         caseName<RuleCase>);

// A sink that fails ends the run with its own line, after the streams it
// had, each closed.
class DemultiplexerSinkFailureTest
    : public DemultiplexerFixture,
      public ::testing::WithParamInterface<std::tuple<SinkFailureCase, size_t>> {};

TEST_P(DemultiplexerSinkFailureTest, EndsTheRun) {
  const auto& [c, bufferBytes] = GetParam();
  RecordingSink sink;
  sink.failBeginAt = c.failBeginAt;
  sink.failWriteAt = c.failWriteAt;
  sink.failConfirm = c.failConfirm;
  expectRun(c.rules, sink, bufferBytes);
}

INSTANTIATE_TEST_SUITE_P(SinkFailures, DemultiplexerSinkFailureTest,
                         ::testing::Combine(::testing::ValuesIn(sinkFailureCases()), kBufferSizes),
                         caseName<SinkFailureCase>);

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
