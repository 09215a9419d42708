/*
 * Checks record orders against ones spelled out by hand, then writes a container to a temporary
 * file and reads it back record by record, comparing headers and payloads with the streams it was
 * built from. The read-back walks the records as recordOrder gives them, so it relies on the first
 * test for that order.
 */
#include "pack/container_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "container/record_reader.h"

namespace marrowgate {
namespace {

// Packets `first` up to but not including `last`, so run(0, 0, 13) is one whole binding run.
std::vector<RecordSource> run(size_t stream, size_t first, size_t last) {
  std::vector<RecordSource> records;
  for (size_t packet = first; packet < last; ++packet) records.push_back({stream, packet});
  return records;
}

std::vector<RecordSource> joined(std::vector<std::vector<RecordSource>> parts) {
  std::vector<RecordSource> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(ContainerLayoutTest, RecordOrder) {
  EXPECT_EQ(recordOrder({13, 15}, false), joined({run(0, 0, 13), run(1, 0, 15)}));
  // Interleaved: the binding runs first, then one record of each stream in turn.
  EXPECT_EQ(
      recordOrder({14, 13, 16}, true),
      joined({run(0, 0, 13), run(1, 0, 13), run(2, 0, 13), {{0, 13}, {2, 13}, {2, 14}, {2, 15}}}));
  // With no streams the longest count is taken as 0, as an empty range has no maximum to read.
  EXPECT_EQ(recordOrder({}, true), std::vector<RecordSource>{});
}

// The written container, read back by the extractor's own reader.
TEST(ContainerLayoutTest, WritesRecordsTheReaderTakesBack) {
  std::vector<PackedStream> streams(2);
  for (size_t s = 0; s < streams.size(); ++s) {
    streams[s].streamId = static_cast<uint16_t>(0x10 * (s + 1));
    // 14 and 15 packets, so the records after the binding runs are {0, 13}, {1, 13} and {1, 14}.
    for (size_t p = 0; p < 14 + s; ++p) {
      // Packet 0 is empty, the payload writeContainer does not hand to fwrite; packet 8 has 296
      // bytes and packet 9 wraps round to 33. The fill byte, 0 to 13 or 50 to 64, tells stream and
      // packet apart.
      const std::vector<uint8_t> payload(p * 37 % 300, static_cast<uint8_t>(s * 50 + p));
      holdPacket(payload.data(), payload.size(), -1, true, &streams[s].stream);
      // From packet 3 on the values need all 32 bits, so a narrowed field would show.
      streams[s].granules.push_back(p < 3 ? 0 : static_cast<uint32_t>(0xFFFF0000u + p));
    }
  }
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string error;
  ASSERT_TRUE(writeContainer(file, streams, true, &error)) << error;
  std::rewind(file);

  std::FILE* consoleFile = std::tmpfile();
  Console console(consoleFile);
  RecordReader reader(file, console);
  ASSERT_TRUE(reader.prime());
  std::vector<size_t> packetCounts{14, 15};
  for (const RecordSource& source : recordOrder(packetCounts, true)) {
    SCOPED_TRACE(testing::Message() << "stream " << source.stream << " packet " << source.packet);
    const PackedStream& stream = streams[source.stream];
    RecordHeader header;
    ASSERT_TRUE(reader.readHeader(header));
    EXPECT_EQ(header.streamId, stream.streamId);
    EXPECT_EQ(header.sequenceNumber, source.packet);
    EXPECT_EQ(header.firstFlag, source.packet == 0 ? 1u : 0u);
    EXPECT_EQ(header.lastFlag, source.packet + 1 == packetCounts[source.stream] ? 1u : 0u);
    EXPECT_EQ(header.granule, stream.granules[source.packet]);
    std::vector<uint8_t> payload(header.payloadLength);
    ASSERT_TRUE(reader.readPayload(header.payloadLength, payload.data()));
    std::vector<uint8_t> packed;
    ASSERT_TRUE(readPacket(stream.stream, source.packet, &packed, &error)) << error;
    EXPECT_EQ(payload, packed);
  }
  // Nothing may follow the 29 records.
  RecordHeader after;
  EXPECT_FALSE(reader.readHeader(after));
  EXPECT_EQ(std::ftell(consoleFile), 0);  // no diagnostics: the other words are 0
  std::fclose(file);
  std::fclose(consoleFile);
}

}  // namespace
}  // namespace marrowgate
