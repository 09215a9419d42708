// The implementations behind oggCrc32, for the dispatcher, the tests and the
// benchmarks. Each extends a CRC: given the CRC of some bytes A and the bytes
// B, it returns the CRC of A followed by B. Starting from 0 gives the CRC of B.

#ifndef MARROWGATE_OGG_CRC32_INTERNAL_H_
#define MARROWGATE_OGG_CRC32_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace marrowgate::crc32_internal {

constexpr uint32_t kPolynomial = 0x04C11DB7;

using ExtendFunction = uint32_t (*)(uint32_t crc, const uint8_t* bytes, size_t count);

// One byte at a time through a 256-entry table: the reference.
uint32_t extendBytewise(uint32_t crc, const uint8_t* bytes, size_t count);

// Eight bytes at a time through eight tables; runs on every CPU.
uint32_t extendSlicing8(uint32_t crc, const uint8_t* bytes, size_t count);

#if defined(__x86_64__) || defined(__i386__)
#define MARROWGATE_CRC32_X86 1
// Folds 64 bytes at a time with 128-bit carry-less multiplication (PCLMULQDQ).
bool pclmulSupported();
uint32_t extendPclmul(uint32_t crc, const uint8_t* bytes, size_t count);

// Folds 128 bytes at a time with 256-bit carry-less multiplication
// (VPCLMULQDQ on AVX2 registers), for CPUs that have it without AVX-512.
bool vpclmul256Supported();
uint32_t extendVpclmul256(uint32_t crc, const uint8_t* bytes, size_t count);

// Folds 256 bytes at a time with 512-bit carry-less multiplication
// (VPCLMULQDQ on AVX-512 registers).
bool vpclmulSupported();
uint32_t extendVpclmul(uint32_t crc, const uint8_t* bytes, size_t count);
#endif

#if defined(__aarch64__) && defined(__linux__)
#define MARROWGATE_CRC32_ARM64 1
// Folds 64 bytes at a time with 64-bit polynomial multiplication (PMULL, part
// of the Armv8 cryptographic extension), where the kernel reports it.
bool pmullSupported();
uint32_t extendPmull(uint32_t crc, const uint8_t* bytes, size_t count);
#endif

struct Implementation {
  const char* name;
  bool (*supported)();  // whether this CPU can run `extend`
  ExtendFunction extend;
};

// Every implementation built into this program, slowest first. oggCrc32 uses
// the last one the CPU supports.
std::span<const Implementation> implementations();

}  // namespace marrowgate::crc32_internal

#endif  // MARROWGATE_OGG_CRC32_INTERNAL_H_
