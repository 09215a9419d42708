// The whole extractor on one container, in-process: reading, checking,
// building pages and writing them to files, as one run of marrowgate does,
// reported per record. Each benchmark runs on a container of about 64 MiB of
// records with one payload size (128 B, 4 KiB and the largest a page holds),
// either one stream or four streams taking turns record by record, so that
// every record after the binding ones switches streams.
//
// Beside it, copyContainer copies the same container into one file in blocks
// of 1 MiB, as `dd bs=1M` does: the floor the extractor is measured against,
// in the same units.
//
// The container and the outputs go to a temporary folder on tmpfs (/dev/shm)
// when there is one, so that the disk does not set the pace.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "container/record_header.h"
#include "container/record_reader.h"
#include "demux/demultiplexer.h"
#include "ogg/page_builder.h"
#include "output/stream_outputs.h"
#include "platform/console.h"
#include "platform/input_file.h"

namespace marrowgate {
namespace {

constexpr uint64_t kContainerBytes = uint64_t{64} << 20;

std::filesystem::path makeTemporaryFolder() {
  std::string parent = "/tmp";
  if (access("/dev/shm", W_OK) == 0) parent = "/dev/shm";
  std::string pattern = parent + "/marrowgate-record-bench.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// Writes a container of `streams` streams of `payloadLength`-byte records to
// `path`: each stream's binding records in turn, then the streams take turns
// record by record, and each stream's last record carries the last flag.
// Returns the number of records.
uint64_t writeContainer(const std::string& path, uint32_t payloadLength, int streams) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  const uint64_t perStream = kContainerBytes / (kRecordHeaderBytes + payloadLength) / streams;
  std::vector<uint8_t> payload(payloadLength);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 131 + 17);
  uint8_t bytes[kRecordHeaderBytes];
  auto writeRecord = [&](int stream, uint64_t sequence) {
    RecordHeader header;
    header.streamId = static_cast<uint16_t>((stream + 1) << 3);
    header.payloadLength = payloadLength;
    header.firstFlag = sequence == 0 ? 1 : 0;
    header.lastFlag = sequence + 1 == perStream ? 1 : 0;
    header.granule = static_cast<uint32_t>(sequence * 960);
    header.sequenceNumber = static_cast<uint32_t>(sequence);
    encodeRecordHeader(bytes, header);
    std::fwrite(bytes, 1, sizeof bytes, file);
    std::fwrite(payload.data(), 1, payload.size(), file);
  };
  const uint64_t binding = kIdentifyRunLength + 1;
  for (int stream = 0; stream < streams; ++stream) {
    for (uint64_t sequence = 0; sequence < binding; ++sequence) writeRecord(stream, sequence);
  }
  for (uint64_t sequence = binding; sequence < perStream; ++sequence) {
    for (int stream = 0; stream < streams; ++stream) writeRecord(stream, sequence);
  }
  if (std::fclose(file) != 0) std::abort();
  return perStream * streams;
}

// Wall time per record, shown with an SI prefix: "75n" is 75 ns.
void countPerRecord(benchmark::State& state, uint64_t records, uint32_t payloadLength) {
  const auto done = static_cast<int64_t>(state.iterations());
  state.SetItemsProcessed(done * static_cast<int64_t>(records));
  state.SetBytesProcessed(done *
                          static_cast<int64_t>(records * (kRecordHeaderBytes + payloadLength)));
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(records),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void extractContainer(benchmark::State& state) {
  const auto payloadLength = static_cast<uint32_t>(state.range(0));
  const auto streams = static_cast<int>(state.range(1));
  const std::filesystem::path folder = makeTemporaryFolder();
  const std::string input = (folder / "in.mediastream_s").string();
  const uint64_t records = writeContainer(input, payloadLength, streams);
  Console console(nullptr);
  for (auto _ : state) {
    InputFile file(input);
    RecordReader reader(file.file, console);
    if (!reader.prime()) std::abort();
    StreamOutputs outputs(input, console);
    if (Demultiplexer<StreamOutputs>(reader, input, console, outputs).run() != 0) {
      state.SkipWithError("the container did not extract");
      break;
    }
  }
  std::filesystem::remove_all(folder);
  countPerRecord(state, records, payloadLength);
}

void copyContainer(benchmark::State& state) {
  const auto payloadLength = static_cast<uint32_t>(state.range(0));
  const auto streams = static_cast<int>(state.range(1));
  const std::filesystem::path folder = makeTemporaryFolder();
  const std::string input = (folder / "in.mediastream_s").string();
  const std::string copy = (folder / "copy").string();
  const uint64_t records = writeContainer(input, payloadLength, streams);
  std::vector<uint8_t> block(1 << 20);
  for (auto _ : state) {
    std::FILE* from = std::fopen(input.c_str(), "rb");
    std::FILE* to = std::fopen(copy.c_str(), "wb");
    if (from == nullptr || to == nullptr) std::abort();
    std::setvbuf(from, nullptr, _IONBF, 0);
    std::setvbuf(to, nullptr, _IONBF, 0);
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), from)) != 0) {
      if (std::fwrite(block.data(), 1, got, to) != got) std::abort();
    }
    std::fclose(from);
    if (std::fclose(to) != 0) std::abort();
  }
  std::filesystem::remove_all(folder);
  countPerRecord(state, records, payloadLength);
}

BENCHMARK(extractContainer)
    ->ArgNames({"payload", "streams"})
    ->ArgsProduct({{128, 4096, 16384, 32768, kMaxPayloadBytes}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(copyContainer)
    ->ArgNames({"payload", "streams"})
    ->ArgsProduct({{128, 4096, kMaxPayloadBytes}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace marrowgate
