// The Ogg page checksum: CRC-32 with generator polynomial 0x04C11DB7, initial
// value 0, bits taken most significant first (no reflection) and no final XOR.

#ifndef MARROWGATE_OGG_CRC32_H_
#define MARROWGATE_OGG_CRC32_H_

#include <cstddef>
#include <cstdint>

namespace marrowgate {

// The Ogg CRC-32 of the `count` bytes at `bytes`.
uint32_t oggCrc32(const uint8_t* bytes, size_t count);

// The Ogg CRC-32 of some bytes whose CRC is `crc` followed by the `count`
// bytes at `bytes`: the CRC of a message that lies in two places.
uint32_t extendOggCrc32(uint32_t crc, const uint8_t* bytes, size_t count);

}  // namespace marrowgate

#endif  // MARROWGATE_OGG_CRC32_H_
