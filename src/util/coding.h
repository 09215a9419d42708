// Little-endian fixed-width integers, as both the container and Ogg pages
// store them: the least significant byte first.
//
//   Fixed16:  b0 b1          value = b0 | b1 << 8
//   Fixed32:  b0 b1 b2 b3    value = b0 | b1 << 8 | b2 << 16 | b3 << 24
//   Fixed64:  b0 ... b7      value = Fixed32(b0..b3) | Fixed32(b4..b7) << 32
//
// The helpers go through memcpy, so they accept any alignment and compile to
// a single load or store on little-endian machines.

#ifndef MARROWGATE_UTIL_CODING_H_
#define MARROWGATE_UTIL_CODING_H_

#include <bit>
#include <cstdint>
#include <cstring>

namespace marrowgate {

inline uint16_t decodeFixed16(const uint8_t* bytes) {
  uint16_t value;
  std::memcpy(&value, bytes, sizeof(value));
  if constexpr (std::endian::native == std::endian::big) {
    value = static_cast<uint16_t>((value >> 8) | (value << 8));
  }
  return value;
}

inline uint32_t decodeFixed32(const uint8_t* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
  } else {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  }
}

inline void encodeFixed16(uint8_t* bytes, uint16_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &value, sizeof(value));
  } else {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
  }
}

inline void encodeFixed32(uint8_t* bytes, uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &value, sizeof(value));
  } else {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
  }
}

inline void encodeFixed64(uint8_t* bytes, uint64_t value) {
  encodeFixed32(bytes, static_cast<uint32_t>(value));
  encodeFixed32(bytes + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace marrowgate

#endif  // MARROWGATE_UTIL_CODING_H_
