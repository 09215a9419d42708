// oggCrc32 runs the fastest implementation the CPU supports, chosen once on
// the first call.

#include "ogg/crc32.h"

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

uint32_t oggCrc32(const uint8_t* bytes, size_t count) {
  static const crc32_internal::ExtendFunction extend = crc32_internal::fastestSupported();
  return extend(0, bytes, count);
}

}  // namespace marrowgate
