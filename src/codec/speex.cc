// Speex in Ogg. Its header packet, 80 bytes:
//
//   0   "Speex   "
//   8   the encoder's version, 20 bytes
//   28  version id, header size u32 each
//   36  rate u32
//   40  mode, mode bitstream version u32 each
//   48  channels u32
//   52  bitrate, frame size, VBR, frames per packet, extra headers, two
//       reserved u32 each
//
// Its granule positions count samples. marrowgate-pack does nothing with it.

#include "codec/codecs.h"
#include "util/coding.h"

namespace marrowgate {

namespace {

bool readSpeexHeader(const uint8_t* packet, size_t length, CodecFacts* facts) {
  if (length < 52) return false;
  facts->sampleRate = decodeFixed32(packet + 36);
  facts->channels = decodeFixed32(packet + 48);
  return true;
}

}  // namespace

extern const CodecTraits kSpeexCodec = {
    .codec = Codec::kSpeex,
    .name = "speex",
    .title = "Speex",
    .signature = {"Speex   ", 8},
    .readHeader = readSpeexHeader,
    .granuleCountsSamples = true,
};

}  // namespace marrowgate
