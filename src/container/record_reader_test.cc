#include "container/record_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/container_builder.h"

namespace marrowgate {
namespace {

using test::ContainerBuilder;
using test::Record;

// The test parameter that reads the bytes held in memory, not from a file.
constexpr size_t kHeldInMemory = 0;

// A reader over `bytes` that prints into a captured console. The read buffer
// size is the test parameter, so that every case also runs with reads that
// end inside filler words, headers and payloads, and with the bytes held in
// memory (where a payload is skipped as it is read, there being no file).
class RecordReaderTest : public ::testing::TestWithParam<size_t> {
 protected:
  void open(const std::string& bytes, bool skipping = false) {
    input_ = std::tmpfile();
    consoleFile_ = std::tmpfile();
    ASSERT_NE(input_, nullptr);
    ASSERT_NE(consoleFile_, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), input_);
    std::rewind(input_);
    console_.emplace(consoleFile_);
    if (GetParam() == kHeldInMemory) {
      held_ = bytes;
      reader_.emplace(std::span(reinterpret_cast<const uint8_t*>(held_.data()), held_.size()),
                      *console_);
    } else {
      reader_.emplace(input_, *console_, GetParam());
    }
    if (skipping && GetParam() != kHeldInMemory) {
      ASSERT_TRUE(reader_->allowSkipping());
    }
    ASSERT_TRUE(reader_->prime());
  }

  void TearDown() override {
    reader_.reset();
    if (input_ != nullptr) std::fclose(input_);
    if (consoleFile_ != nullptr) std::fclose(consoleFile_);
    input_ = nullptr;
    consoleFile_ = nullptr;
  }

  // Everything printed since the last call.
  std::string printed() {
    std::string text;
    std::rewind(consoleFile_);
    for (int c; (c = std::fgetc(consoleFile_)) != EOF;) text.push_back(static_cast<char>(c));
    std::rewind(consoleFile_);
    EXPECT_EQ(ftruncate(fileno(consoleFile_), 0), 0);
    return text;
  }

  std::string payload(uint32_t length) {
    std::string bytes(length, '\0');
    EXPECT_TRUE(reader_->readPayload(length, reinterpret_cast<uint8_t*>(bytes.data())));
    return bytes;
  }

  std::FILE* input_ = nullptr;
  std::FILE* consoleFile_ = nullptr;
  std::string held_;  // the bytes read held in memory
  std::optional<Console> console_;
  std::optional<RecordReader> reader_;
};

TEST_P(RecordReaderTest, WorkedExampleRecord) {
  const std::string bytes = std::string("\x00\x00\x18\x00\x03\x00\x00\x00\x01\x00\x00\x00", 12) +
                            std::string(20, '\0') + "abc";
  open(bytes);
  RecordHeader header;
  ASSERT_TRUE(reader_->readHeader(header));
  EXPECT_EQ(header.streamId, 0x18);
  EXPECT_EQ(header.payloadLength, 3u);
  EXPECT_EQ(header.firstFlag, 1u);
  EXPECT_EQ(header.lastFlag, 0u);
  EXPECT_EQ(header.granule, 0u);
  EXPECT_EQ(header.sequenceNumber, 0u);
  EXPECT_EQ(payload(3), "abc");
  EXPECT_FALSE(reader_->readHeader(header));
  EXPECT_EQ(printed(), "");
}

TEST_P(RecordReaderTest, SkipsFillerWordsWhateverTheirOtherBits) {
  Record record;
  record.tagWord = 0x01AF;
  record.payload = "xyz";
  record.granule = 77;
  record.sequenceNumber = 9;
  open(ContainerBuilder()
           .filler()
           .filler(0xFFFF, 0x0007)
           .filler(0x1234, 0x0001)
           .add(record)
           .filler()
           .bytes());
  RecordHeader header;
  ASSERT_TRUE(reader_->readHeader(header));
  EXPECT_EQ(header.streamId, 0x01A8);  // low three bits cleared, not shifted
  EXPECT_EQ(header.granule, 77u);
  EXPECT_EQ(header.sequenceNumber, 9u);
  EXPECT_EQ(payload(3), "xyz");
  EXPECT_FALSE(reader_->readHeader(header));
  EXPECT_EQ(printed(), "");  // nonzero granule and sequence number are not reported
}

TEST_P(RecordReaderTest, OnlyFillerWordsOrNothingIsEndOfInput) {
  for (const std::string& bytes :
       {std::string(), ContainerBuilder().filler().filler(1, 7).bytes()}) {
    open(bytes);
    RecordHeader header;
    EXPECT_FALSE(reader_->readHeader(header));
    TearDown();
  }
}

TEST_P(RecordReaderTest, DiagnosticsInOrderAndAgainAfterRewind) {
  Record record;
  record.firstFlag = 2;
  record.lastFlag = 0xFFFFFFFF;
  record.word20 = 0xDEADBEEF;
  record.word28 = 0x1F40;
  record.payload = "p";
  open(ContainerBuilder().add(record).bytes());
  const std::string diagnostics =
      "First flag = 2\n"
      "Last flag = 4294967295\n"
      "head[20] = 0xdeadbeef\n"
      "head[28] = 0x1f40\n";

  RecordHeader first;
  ASSERT_TRUE(reader_->readHeader(first));
  EXPECT_EQ(printed(), diagnostics);
  EXPECT_EQ(first.firstFlag, 2u);
  reader_->rewindHeader();

  RecordHeader again;
  ASSERT_TRUE(reader_->readHeader(again));
  EXPECT_EQ(printed(), diagnostics);
  EXPECT_EQ(again.lastFlag, first.lastFlag);
  EXPECT_EQ(payload(1), "p");
}

TEST_P(RecordReaderTest, RewindSkipsFillerWordsBeforeTheRecord) {
  Record a;
  a.payload = std::string(100, 'a');
  Record b;
  b.tagWord = 0x20;
  b.sequenceNumber = 4;
  b.payload = "bb";
  open(ContainerBuilder().add(a).filler().filler().add(b).bytes());
  RecordHeader header;
  ASSERT_TRUE(reader_->readHeader(header));
  EXPECT_EQ(payload(100), a.payload);
  ASSERT_TRUE(reader_->readHeader(header));
  reader_->rewindHeader();
  ASSERT_TRUE(reader_->readHeader(header));
  EXPECT_EQ(header.streamId, 0x20);
  EXPECT_EQ(header.sequenceNumber, 4u);
  EXPECT_EQ(payload(2), "bb");
}

// A payload is handed out where it lies only when it lies whole in the
// buffer; otherwise nothing is taken and it is read the usual way.
TEST_P(RecordReaderTest, PayloadInBufferOnlyWhenWhole) {
  Record a;
  a.payload = std::string(40, 'a');
  Record b;
  b.payload = "bcdefgh";
  open(ContainerBuilder().add(a).add(b).bytes());
  RecordHeader header;
  for (const Record* record : {&a, &b}) {
    ASSERT_TRUE(reader_->readHeader(header));
    const uint64_t payloadStart = reader_->offset();
    const uint8_t* inBuffer = reader_->payloadInBuffer(header.payloadLength);
    const bool whole = GetParam() >= payloadStart + header.payloadLength;  // first block only
    if (inBuffer != nullptr) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(inBuffer), header.payloadLength),
                record->payload);
    } else {
      EXPECT_FALSE(whole) << "a payload lying whole in the first block was not handed out";
      EXPECT_EQ(reader_->offset(), payloadStart);
      EXPECT_EQ(payload(header.payloadLength), record->payload);
    }
    EXPECT_EQ(reader_->offset(), payloadStart + header.payloadLength);
  }
  EXPECT_FALSE(reader_->readHeader(header));
}

TEST_P(RecordReaderTest, EmptyPayloadIsARecord) {
  open(ContainerBuilder().add(Record{}).add(Record{}).bytes());
  RecordHeader header;
  ASSERT_TRUE(reader_->readHeader(header));
  EXPECT_EQ(header.payloadLength, 0u);
  EXPECT_EQ(payload(0), "");
  EXPECT_TRUE(reader_->readHeader(header));
}

TEST_P(RecordReaderTest, InputEndingInsideAUnitEndsTheInput) {
  Record record;
  record.payload = "0123456789";
  const std::string whole = ContainerBuilder().add(record).bytes();
  RecordHeader header;

  open(ContainerBuilder().add(record).filler().cut(1).bytes());  // in a filler word
  ASSERT_TRUE(reader_->readHeader(header));
  EXPECT_EQ(payload(10), record.payload);
  EXPECT_FALSE(reader_->readHeader(header));
  TearDown();

  open(ContainerBuilder().add(record).raw(whole.substr(0, 10)).bytes());  // in a header
  ASSERT_TRUE(reader_->readHeader(header));
  EXPECT_EQ(payload(10), record.payload);
  EXPECT_FALSE(reader_->readHeader(header));
  TearDown();

  open(ContainerBuilder().add(record).cut(1).bytes());  // one byte short of the payload
  ASSERT_TRUE(reader_->readHeader(header));
  std::string partial(10, '\0');
  EXPECT_FALSE(reader_->readPayload(10, reinterpret_cast<uint8_t*>(partial.data())));
}

// Offsets computed from the builder's bytes as the records are added: filler
// words and refills in between must not shift them, and a rewound header ends
// where it did.
TEST_P(RecordReaderTest, ReportsTheOffsetOfTheNextByte) {
  ContainerBuilder builder;
  std::vector<uint64_t> headerOffsets;
  for (uint32_t sequence = 0; sequence < 6; ++sequence) {
    for (uint32_t filler = 0; filler < sequence % 3; ++filler) builder.filler(0x1234, 0x0007);
    headerOffsets.push_back(builder.bytes().size());
    builder.add(test::streamPage(0x20, sequence, 6));
  }
  open(builder.bytes());
  EXPECT_EQ(reader_->offset(), 0u);
  RecordHeader header;
  for (size_t i = 0; i < headerOffsets.size(); ++i) {
    ASSERT_TRUE(reader_->readHeader(header));
    EXPECT_EQ(reader_->offset(), headerOffsets[i] + kRecordHeaderBytes) << "record " << i;
    if (i == 2) {
      reader_->rewindHeader();
      EXPECT_EQ(reader_->offset(), headerOffsets[i]) << "record " << i << " rewound";
      ASSERT_TRUE(reader_->readHeader(header));
    }
    payload(header.payloadLength);
    EXPECT_EQ(reader_->offset(), headerOffsets[i] + kRecordHeaderBytes + header.payloadLength)
        << "after the payload of record " << i;
  }
  EXPECT_FALSE(reader_->readHeader(header));
  EXPECT_EQ(reader_->offset(), builder.bytes().size());
}

// Payloads skipped on a regular file, large ones unread, leave the reader
// where reading them would: the same offsets after every header and payload,
// and the same end, also when the input ends inside the last payload.
TEST_P(RecordReaderTest, SkippedPayloadsEndWhereReadOnesDo) {
  ContainerBuilder builder;
  for (uint32_t sequence = 0; sequence < 8; ++sequence) {
    Record record = test::streamPage(0x20, sequence, 8);
    record.payload.assign(sequence % 2 == 0 ? 40000 + sequence : 3 + sequence, 'p');
    builder.add(record);
    builder.filler(0x1234, 0x0007);
  }
  const std::string whole = builder.bytes();
  for (const std::string& bytes : {whole, whole.substr(0, whole.size() - 4 - 20000)}) {
    SCOPED_TRACE(bytes.size());
    // What reading gives, then what skipping gives: offsets, then whether the payload came.
    std::vector<std::pair<uint64_t, bool>> walks[2];
    for (bool skipping : {false, true}) {
      open(bytes, skipping);
      RecordHeader header;
      while (reader_->readHeader(header)) {
        std::string scratch(header.payloadLength, '\0');
        const bool whole = skipping
                               ? reader_->skipPayload(header.payloadLength)
                               : reader_->readPayload(header.payloadLength,
                                                      reinterpret_cast<uint8_t*>(scratch.data()));
        walks[skipping].push_back({reader_->offset(), whole});
        if (!whole) break;
      }
      walks[skipping].push_back({reader_->offset(), false});
      EXPECT_EQ(reader_->inputEnd(), RecordReader::InputEnd::kEndOfFile);
      TearDown();
    }
    EXPECT_EQ(walks[1], walks[0]);
    EXPECT_EQ(walks[0].back().first, bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, RecordReaderTest,
                         ::testing::Values(32, 33, 37, 64, RecordReader::kDefaultBufferBytes,
                                           kHeldInMemory));

TEST(RecordReaderOpenTest, DirectoryCannotBePrimed) {
  std::FILE* directory = std::fopen("/", "rb");
  if (directory == nullptr) GTEST_SKIP() << "this system does not open directories as files";
  std::FILE* consoleFile = std::tmpfile();
  Console console(consoleFile);
  RecordReader reader(directory, console);
  EXPECT_FALSE(reader.prime());
  std::fclose(directory);
  std::fclose(consoleFile);
}

}  // namespace
}  // namespace marrowgate
