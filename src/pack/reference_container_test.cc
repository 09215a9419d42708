/*
 * Builds small containers in memory, puts each in a temporary file and checks what the reader
 * makes of it. The first test compares the index, record by record, with offsets noted while
 * building; the other two run tables of cases and compare the whole text of the answer. The page
 * counts matter throughout: a stream here is bound at its 13th consecutive record with the same
 * id, so 13 pages are enough and 12 are not.
 */
#include "pack/reference_container.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/container_builder.h"

namespace marrowgate {
namespace {

using test::ContainerBuilder;
using test::Record;
using test::streamPage;

// Reads `bytes` as a reference container from a temporary file.
bool readBytes(const std::string& bytes, ReferenceContainer* container, std::string* error) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // The bytes must leave stdio's buffer before the read: a file's facts, its size among them, are
  // taken through the descriptor, which does not see what is still buffered.
  std::fflush(file);
  std::rewind(file);
  const bool read = readReferenceContainer(file, "ref.mediastream_s", container, error);
  std::fclose(file);
  return read;
}

// Where each record lies, the filler words before it belonging to its slot,
// and after which record each stream was bound.
TEST(ReferenceContainerTest, IndexesEveryRecord) {
  ContainerBuilder container;
  container.filler().filler(3, 7);
  std::vector<uint64_t> offsets;
  // Notes the size before appending, which is the offset where the record's header will start, so
  // that offsets[i] belongs to record i.
  auto add = [&](const Record& record) {
    offsets.push_back(container.bytes().size());
    container.add(record);
  };
  for (uint32_t k = 0; k < 14; ++k) add(streamPage(0x10, k, 20));
  // The second stream's first two records carry another id: it is bound
  // to 0x18 after 13 more, its 15th.
  for (uint32_t k = 0; k < 2; ++k) {
    Record record = streamPage(0x18, k, 20);
    record.tagWord = 0x40;
    add(record);
  }
  for (uint32_t k = 2; k < 15; ++k) add(streamPage(0x18, k, 20));
  container.filler();
  const size_t afterFiller = container.bytes().size();
  // The second stream already has pages 0 to 14, so it runs one number ahead and stops a turn
  // early. Records 29 to 39 thus alternate, the odd ones from 0x10 and the even ones from 0x18,
  // and both streams end with 20.
  for (uint32_t k = 14; k < 20; ++k) {
    add(streamPage(0x10, k, 20));
    if (k + 1 < 20) add(streamPage(0x18, k + 1, 20));
  }
  container.filler().raw("\x05\x06");

  ReferenceContainer reference;
  std::string error;
  ASSERT_TRUE(readBytes(container.bytes(), &reference, &error)) << error;
  EXPECT_EQ(reference.size, container.bytes().size());
  // Fatal checks on the counts, here and for the records below, keep the indexing after them
  // inside the vectors.
  ASSERT_EQ(reference.streams.size(), 2u);
  EXPECT_EQ(reference.streams[0].streamId, 0x10);
  EXPECT_EQ(reference.streams[0].boundAfter, 12u);
  EXPECT_EQ(reference.streams[0].records, 20u);
  EXPECT_EQ(reference.streams[1].streamId, 0x18);
  EXPECT_EQ(reference.streams[1].boundAfter, 14u);
  EXPECT_EQ(reference.streams[1].records, 20u);
  ASSERT_EQ(reference.records.size(), offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    EXPECT_EQ(reference.records[i].headerOffset, offsets[i]) << i;
    EXPECT_EQ(reference.records[i].stream, i < 14 || (i >= 29 && i % 2 == 1) ? 0u : 1u) << i;
  }
  EXPECT_EQ(reference.slotBegin(0), 0u) << "the filler words before the first record";
  // Record 29 is the first after the middle filler, whose 4 bytes belong to its slot, so the slot
  // starts where record 28 ends.
  EXPECT_EQ(reference.slotBegin(29), afterFiller - 4);
  // The tail is 4 bytes of filler and the 2 raw ones.
  EXPECT_EQ(reference.tailBegin(), container.bytes().size() - 6);
  EXPECT_EQ(reference.records[3].granule, 3u * 960);
}

TEST(ReferenceContainerTest, RefusesWhatMarrowgateWouldNotExtractWhole) {
  ContainerBuilder broken;
  // Pages 0 to 14, then 16: the gap shows at the last record, whose header starts 32 bytes plus
  // its payload before the end.
  broken.stream(0x10, 20).pages(0x18, 0, 15, 20).add(streamPage(0x18, 16, 20));
  ContainerBuilder unbound;
  // Twelve records, one short of binding.
  unbound.stream(0x10, 12);
  const struct {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"a page missing", broken.bytes(),
       "marrowgate would not extract it whole: Bad seqno!, at the record at offset " +
           std::to_string(broken.bytes().size() - 32 - streamPage(0x18, 16, 20).payload.size()) +
           ", stream 0x18: expected sequence number 15, found 16"},
      {"too short to be bound", unbound.bytes(),
       "marrowgate would not extract it whole: Stream ended unidentified, at the end of the "
       "input, offset " +
           std::to_string(unbound.bytes().size())},
      {"nothing", "",
       "marrowgate would not extract it whole: Stream ended unidentified, at the "
       "end of the input, offset 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceContainer reference;
    std::string error;
    EXPECT_FALSE(readBytes(c.bytes, &reference, &error));
    EXPECT_EQ(error, c.error);
  }
}

// A container just written is put in place only when marrowgate gives back
// exactly the streams written, each bound to its id with all its records.
TEST(ReferenceContainerTest, ChecksAWrittenContainerGivesBackTheStreamsWritten) {
  ContainerBuilder two;
  two.stream(0x10, 20).stream(0x20, 15);
  ContainerBuilder broken;
  // Pages 0 to 13 of 15: enough to bind the stream, so what is reported is the missing last page.
  broken.stream(0x10, 20).pages(0x20, 0, 14, 15);
  const std::vector<WrittenStream> written = {{0x10, 20}, {0x20, 15}};
  const struct {
    const char* name;
    std::string bytes;
    std::vector<WrittenStream> streams;
    std::string why;  // empty: taken
  } cases[] = {
      {"as written", two.bytes(), written, ""},
      {"its last record missing", broken.bytes(), written,
       "marrowgate would not extract it whole: Stream 0x20 incomplete!, at the end of the input, "
       "offset " +
           std::to_string(broken.bytes().size()) + ", stream 0x20"},
      {"a stream fewer",
       two.bytes(),
       {{0x10, 20}, {0x20, 15}, {0x30, 13}},
       "marrowgate would give back 2 streams, not 3"},
      {"a record more",
       two.bytes(),
       {{0x10, 19}, {0x20, 15}},
       "marrowgate would give back stream 0 as stream 0x10 of 20 records, not stream 0x10 of 19"},
      {"another id",
       two.bytes(),
       {{0x10, 20}, {0x30, 15}},
       "marrowgate would give back stream 1 as stream 0x20 of 15 records, not stream 0x30 of 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    std::fflush(file);
    std::rewind(file);
    EXPECT_EQ(checkWrittenContainer(file, "out.mediastream_s", c.streams), c.why);
    std::fclose(file);
  }
}

}  // namespace
}  // namespace marrowgate
