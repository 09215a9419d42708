// FLAC in Ogg (the FLAC-to-Ogg mapping). Its first packet:
//
//   0   0x7F "FLAC"
//   5   mapping version, major and minor u8 each
//   7   the header packets that follow u16 big-endian
//   9   "fLaC", then the STREAMINFO block: its 4-byte header at 13, the
//       block at 17, whose rate takes 20 bits big-endian from byte 27 and
//       channels - 1 bits 3-1 of byte 29
//
// Its granule positions count samples. marrowgate-pack does nothing with it.

#include "codec/codecs.h"

namespace marrowgate {

namespace {

bool readFlacHeader(const uint8_t* packet, size_t length, CodecFacts* facts) {
  if (length < 30) return false;
  facts->sampleRate = static_cast<uint32_t>(packet[27]) << 12 |
                      static_cast<uint32_t>(packet[28]) << 4 | packet[29] >> 4;
  facts->channels = ((packet[29] >> 1) & 7) + 1u;
  return true;
}

}  // namespace

extern const CodecTraits kFlacCodec = {
    .codec = Codec::kFlac,
    .name = "flac",
    .title = "FLAC",
    .signature = {"\177FLAC", 5},  // 0x7F "FLAC"
    .readHeader = readFlacHeader,
    .granuleCountsSamples = true,
};

}  // namespace marrowgate
