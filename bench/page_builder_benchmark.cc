// Sealing one page in place, as StreamWriter does for every record: header,
// lacing values and CRC, for the payload sizes of the W2, W1 and W3 workloads.

#include <benchmark/benchmark.h>

#include <vector>

#include "ogg/page_builder.h"

namespace marrowgate {
namespace {

void sealOnePage(benchmark::State& state) {
  const auto payloadLength = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> page(kMaxPageBytes);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 31 + 7);
  PageFields fields;
  fields.granulePosition = 48000;
  size_t pageLength = 0;
  for (auto _ : state) {
    pageLength = sealPage(page.data(), payloadLength, fields);
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
    ++fields.pageSequence;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(pageLength));
}

BENCHMARK(sealOnePage)->Arg(200)->Arg(4000)->Arg(kMaxPayloadBytes);

}  // namespace
}  // namespace marrowgate
