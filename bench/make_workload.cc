// Writes one of the benchmark containers, record by record, so that even the
// 1 GiB ones never sit in memory:
//
//   W1  1 GiB,   2 streams interleaved, payloads of 3,000-5,000 bytes
//   W2  256 MiB, 4 streams interleaved, payloads of 100-300 bytes
//   W3  1 GiB,   1 stream, payloads of 65,024 bytes (the largest a page holds)
//   W4  462 MB,  a bank of 8,191 streams (every stream id there is) of 14
//                records of 4,000 bytes: the first 13 of each stream in a run,
//                then the last record of every stream in turn
//   W5  122 MB,  a bank of 3,000 streams of 20 records of 2,000 bytes, one
//                stream after the other
//   W6  81 MB,   W5 with 2,000 streams: the bank whose list bench/web scrolls
//   W1-opus      W1 with Opus-shaped streams, which marrowgate-pack can pack:
//                an OpusHead and an OpusTags record, then packets that say
//                they hold 20 ms of CELT, each record with the granule
//                position marrowgate-pack would give it (for timing
//                marrowgate-pack --like against plain packing)
//
// Each stream opens with the 13 consecutive records that bind it; after that
// a random stream takes each record, and every stream ends with a last page,
// so the tool extracts the whole container and prints "Done!". Payload bytes
// are random, taken at random offsets of one random block.
//
// usage: make_workload W1|W2|W3|W4|W5|W6|W1-opus OUTPUT [BYTES]   (BYTES overrides the size)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "container/record_header.h"
#include "demux/demultiplexer.h"
#include "ogg/page_builder.h"

namespace marrowgate {
namespace {

struct Workload {
  const char* name;
  uint64_t bytes;
  int streams;
  uint32_t minPayload;
  uint32_t maxPayload;
  bool oneAfterAnother = false;  // each stream whole before the next begins
  bool opus = false;             // Opus headers, then 20 ms packets
};

// The size of a bank of `streams` streams of `records` records of `payload` bytes.
constexpr uint64_t bankBytes(int streams, int records, uint32_t payload) {
  return uint64_t{kRecordHeaderBytes + payload} * records * streams;
}

constexpr Workload kWorkloads[] = {
    {"W1", uint64_t{1} << 30, 2, 3000, 5000},
    {"W2", uint64_t{256} << 20, 4, 100, 300},
    {"W3", uint64_t{1} << 30, 1, kMaxPayloadBytes, kMaxPayloadBytes},
    {"W4", bankBytes(8191, 14, 4000), 8191, 4000, 4000},
    {"W5", bankBytes(3000, 20, 2000), 3000, 2000, 2000, true},
    {"W6", bankBytes(2000, 20, 2000), 2000, 2000, 2000, true},
    {"W1-opus", uint64_t{1} << 30, 2, 3000, 5000, false, true},
};

// An Opus stream's two header packets: one channel at 48 kHz.
const std::string kOpusHead("OpusHead\x01\x01\x00\x00\x80\xBB\x00\x00\x00\x00\x00", 19);
const std::string kOpusTags("OpusTags\x04\x00\x00\x00work\x00\x00\x00\x00", 20);
// The table-of-contents byte of one 20 ms CELT frame.
constexpr uint8_t kCelt20Ms = 0xF8;

// Records that bind a new stream: the first of the run and kIdentifyRunLength more.
constexpr uint32_t kBindingRecords = kIdentifyRunLength + 1;

class ContainerWriter {
 public:
  ContainerWriter(std::FILE* file, uint32_t maxPayload)
      : file_(file), pool_(kPoolBytes + maxPayload), random_(0x6D61727277) {
    for (uint8_t& byte : pool_) byte = static_cast<uint8_t>(random_());
    // Records leave in large writes, like a real container being copied.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  }

  uint64_t written() const { return written_; }

  void record(uint16_t streamId, uint32_t sequence, uint32_t payloadLength, bool last, bool opus) {
    const std::string* opusHeader = !opus           ? nullptr
                                    : sequence == 0 ? &kOpusHead
                                    : sequence == 1 ? &kOpusTags
                                                    : nullptr;
    RecordHeader fields;
    fields.streamId = streamId;
    fields.payloadLength = opusHeader ? static_cast<uint32_t>(opusHeader->size()) : payloadLength;
    fields.firstFlag = sequence == 0 ? 1 : 0;
    fields.lastFlag = last ? 1 : 0;
    fields.granule = !opus ? sequence * 960 : sequence < 2 ? 0 : (sequence - 1) * 960;
    fields.sequenceNumber = sequence;
    uint8_t header[kRecordHeaderBytes];
    encodeRecordHeader(header, fields);
    size_t offset = std::uniform_int_distribution<size_t>(0, kPoolBytes)(random_);
    std::fwrite(header, 1, sizeof(header), file_);
    if (opusHeader != nullptr) {
      std::fwrite(opusHeader->data(), 1, opusHeader->size(), file_);
    } else {
      if (opus) pool_[offset] = kCelt20Ms;
      std::fwrite(&pool_[offset], 1, payloadLength, file_);
    }
    written_ += sizeof(header) + fields.payloadLength;
  }

  std::mt19937_64& random() { return random_; }

 private:
  static constexpr size_t kPoolBytes = 1 << 20;

  std::FILE* file_;
  std::vector<uint8_t> pool_;
  std::mt19937_64 random_;
  uint64_t written_ = 0;
};

int makeWorkload(const Workload& workload, const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot create %s\n", path);
    return 1;
  }
  ContainerWriter writer(file, workload.maxPayload);
  std::uniform_int_distribution<uint32_t> payloadLength(workload.minPayload, workload.maxPayload);
  std::uniform_int_distribution<int> anyStream(0, workload.streams - 1);
  // Every stream id there is, 0x8 to 0xfff8, when there are 8,191 streams.
  auto streamId = [](int stream) { return static_cast<uint16_t>(8 * (stream + 1)); };
  std::vector<uint32_t> nextSequence(workload.streams, 0);
  auto emit = [&](int stream, bool last) {
    writer.record(streamId(stream), nextSequence[stream]++, payloadLength(writer.random()), last,
                  workload.opus);
  };

  if (workload.oneAfterAnother) {
    const uint64_t streamBytes = workload.bytes / workload.streams;
    for (int stream = 0; stream < workload.streams; ++stream) {
      const uint64_t end = writer.written() + streamBytes;
      for (uint32_t i = 0; i < kBindingRecords; ++i) emit(stream, false);
      while (writer.written() + kRecordHeaderBytes + workload.maxPayload < end) {
        emit(stream, false);
      }
      emit(stream, true);
    }
  } else {
    for (int stream = 0; stream < workload.streams; ++stream) {
      for (uint32_t i = 0; i < kBindingRecords; ++i) emit(stream, false);
    }
    // Room for every stream's last page.
    const uint64_t tail = uint64_t{kRecordHeaderBytes + workload.maxPayload} * workload.streams;
    while (writer.written() + tail < workload.bytes) emit(anyStream(writer.random()), false);
    for (int stream = 0; stream < workload.streams; ++stream) emit(stream, true);
  }

  bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) {
    std::fprintf(stderr, "error writing %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace marrowgate

int main(int argc, char** argv) {
  using marrowgate::kWorkloads;
  if (argc == 3 || argc == 4) {
    for (marrowgate::Workload workload : kWorkloads) {
      if (std::strcmp(argv[1], workload.name) != 0) continue;
      if (argc == 4) workload.bytes = std::strtoull(argv[3], nullptr, 10);
      return marrowgate::makeWorkload(workload, argv[2]);
    }
  }
  std::fprintf(stderr, "usage: %s W1|W2|W3|W4|W5|W6|W1-opus OUTPUT [BYTES]\n",
               argc > 0 ? argv[0] : "make_workload");
  return 1;
}
