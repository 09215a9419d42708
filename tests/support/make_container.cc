// Writes a test container described on its command line, with the same
// encoder of the record layout as the programs, for tests not written in
// C++ (the page's test runs it from node).
//
//   make_container OUTPUT bank STREAMS RECORDS
//
// bank: STREAMS streams one after the other, stream ids 0x08, 0x10, ...,
// each of RECORDS records: the first flag on record 0, the last flag on the
// last one, granule position 960 times the sequence number, and the payload
// "stream <id> page <sequence>", the id in decimal.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "container/record_header.h"

namespace {

// The whole decimal number `text`, at most `limit`; -1 when it is none.
long parseCount(const char* text, long limit) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > limit) return -1;
  return value;
}

bool writeBank(std::FILE* output, long streams, long records) {
  for (long stream = 0; stream < streams; ++stream) {
    const auto streamId = static_cast<uint16_t>((stream + 1) * 8);
    for (long sequence = 0; sequence < records; ++sequence) {
      const std::string payload =
          "stream " + std::to_string(streamId) + " page " + std::to_string(sequence);
      marrowgate::RecordHeader header;
      header.streamId = streamId;
      header.payloadLength = static_cast<uint32_t>(payload.size());
      header.firstFlag = sequence == 0 ? 1 : 0;
      header.lastFlag = sequence + 1 == records ? 1 : 0;
      header.granule = static_cast<uint32_t>(sequence * 960);
      header.sequenceNumber = static_cast<uint32_t>(sequence);
      uint8_t bytes[marrowgate::kRecordHeaderBytes];
      marrowgate::encodeRecordHeader(bytes, header);
      if (std::fwrite(bytes, 1, sizeof(bytes), output) != sizeof(bytes) ||
          std::fwrite(payload.data(), 1, payload.size(), output) != payload.size()) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Stream ids are 13 bits, and 0 is no stream: 8,191 streams at most.
  const long streams = argc == 5 ? parseCount(argv[3], 8191) : -1;
  const long records = argc == 5 ? parseCount(argv[4], 0xFFFFFFFF) : -1;
  if (argc != 5 || std::string(argv[2]) != "bank" || streams < 0 || records < 0) {
    std::fprintf(stderr, "usage: %s OUTPUT bank STREAMS RECORDS\n", argv[0]);
    return 2;
  }
  std::FILE* output = std::fopen(argv[1], "wb");
  if (output == nullptr) {
    std::fprintf(stderr, "%s: cannot create %s\n", argv[0], argv[1]);
    return 1;
  }
  const bool written = writeBank(output, streams, records);
  if (std::fclose(output) != 0 || !written) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
