// oggCrc32 runs the fastest implementation the CPU supports, chosen once on
// the first call.

#include "ogg/crc32.h"

#include <atomic>

#include "ogg/crc32_internal.h"

namespace marrowgate {

namespace crc32_internal {

namespace {

bool always() { return true; }

constexpr Implementation kImplementations[] = {
    {"bytewise", always, extendBytewise},
    {"slicing8", always, extendSlicing8},
#ifdef MARROWGATE_CRC32_X86
    {"pclmul", pclmulSupported, extendPclmul},
    {"vpclmul256", vpclmul256Supported, extendVpclmul256},
    {"vpclmul", vpclmulSupported, extendVpclmul},
#endif
#ifdef MARROWGATE_CRC32_ARM64
    {"pmull", pmullSupported, extendPmull},
#endif
};

ExtendFunction fastestSupported() {
  ExtendFunction fastest = extendBytewise;
  for (const Implementation& implementation : kImplementations) {
    if (implementation.supported()) fastest = implementation.extend;
  }
  return fastest;
}

}  // namespace

std::span<const Implementation> implementations() { return kImplementations; }

}  // namespace crc32_internal

namespace {

uint32_t chooseAndExtend(uint32_t crc, const uint8_t* bytes, size_t count);

// The implementation oggCrc32 calls: at first one that chooses the fastest,
// stores it here and runs it. Reading it is a plain load, which keeps every
// page's CRC free of the guard a function-local static would check; a race
// between two first calls only stores the same choice twice.
std::atomic<crc32_internal::ExtendFunction> extendFastest{chooseAndExtend};

uint32_t chooseAndExtend(uint32_t crc, const uint8_t* bytes, size_t count) {
  const crc32_internal::ExtendFunction fastest = crc32_internal::fastestSupported();
  extendFastest.store(fastest, std::memory_order_relaxed);
  return fastest(crc, bytes, count);
}

}  // namespace

uint32_t extendOggCrc32(uint32_t crc, const uint8_t* bytes, size_t count) {
  return extendFastest.load(std::memory_order_relaxed)(crc, bytes, count);
}

uint32_t oggCrc32(const uint8_t* bytes, size_t count) { return extendOggCrc32(0, bytes, count); }

}  // namespace marrowgate
