// oggCrc32's throughput on each implementation this CPU can run, at the size
// of short pages (a 100- or 200-byte payload and its header), of a typical
// page and of the largest.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ogg/crc32.h"
#include "ogg/crc32_internal.h"

namespace marrowgate {
namespace {

void crc32Throughput(benchmark::State& state, crc32_internal::ExtendFunction extend) {
  std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(extend(0, bytes.data(), bytes.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

uint32_t dispatched(uint32_t, const uint8_t* bytes, size_t count) { return oggCrc32(bytes, count); }

const bool registered = [] {
  for (const crc32_internal::Implementation& implementation : crc32_internal::implementations()) {
    if (!implementation.supported()) continue;
    benchmark::RegisterBenchmark((std::string("Crc32/") + implementation.name).c_str(),
                                 crc32Throughput, implementation.extend)
        ->Arg(128)
        ->Arg(232)
        ->Arg(4 << 10)
        ->Arg(64 << 10);
  }
  benchmark::RegisterBenchmark("Crc32/oggCrc32", crc32Throughput, dispatched)
      ->Arg(4 << 10)
      ->Arg(64 << 10);
  return true;
}();

}  // namespace
}  // namespace marrowgate
