// Table-driven CRCs that run on every CPU.
//
// kTables[k][b] is the CRC of the byte b followed by k zero bytes, that is
// b(x) * x^(8k + 32) mod P(x). A block of eight bytes b0..b7 (with the running
// CRC already added into b0..b3) then has the CRC
//   kTables[7][b0] ^ kTables[6][b1] ^ ... ^ kTables[0][b7],
// eight independent look-ups instead of eight dependent ones.

#include <array>

#include "ogg/crc32_internal.h"

namespace marrowgate::crc32_internal {

namespace {

constexpr size_t kSlices = 8;
using Tables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr Tables makeTables() {
  Tables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) ? (crc << 1) ^ kPolynomial : crc << 1;
    }
    tables[0][i] = crc;
  }
  // One more zero byte: shift the CRC left by 8 bits and reduce what fell out.
  for (size_t k = 1; k < kSlices; ++k) {
    for (size_t i = 0; i < 256; ++i) {
      uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous << 8) ^ tables[0][previous >> 24];
    }
  }
  return tables;
}

constexpr Tables kTables = makeTables();

// The CRC is taken most significant bit first, so bytes enter it big-endian.
inline uint32_t loadBigEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

}  // namespace

uint32_t extendBytewise(uint32_t crc, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    crc = (crc << 8) ^ kTables[0][(crc >> 24) ^ bytes[i]];
  }
  return crc;
}

uint32_t extendSlicing8(uint32_t crc, const uint8_t* bytes, size_t count) {
  for (; count >= kSlices; bytes += kSlices, count -= kSlices) {
    uint32_t high = crc ^ loadBigEndian32(bytes);
    uint32_t low = loadBigEndian32(bytes + 4);
    crc = kTables[7][high >> 24] ^ kTables[6][(high >> 16) & 0xFF] ^
          kTables[5][(high >> 8) & 0xFF] ^ kTables[4][high & 0xFF] ^ kTables[3][low >> 24] ^
          kTables[2][(low >> 16) & 0xFF] ^ kTables[1][(low >> 8) & 0xFF] ^ kTables[0][low & 0xFF];
  }
  return extendBytewise(crc, bytes, count);
}

}  // namespace marrowgate::crc32_internal
