#include "ogg/crc32.h"

#include <array>

namespace marrowgate {

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

// Entry i is the CRC of the single byte i.
constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) ? (crc << 1) ^ kPolynomial : crc << 1;
    }
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

}  // namespace

uint32_t oggCrc32(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc = (crc << 8) ^ kTable[(crc >> 24) ^ bytes[i]];
  }
  return crc;
}

}  // namespace marrowgate
