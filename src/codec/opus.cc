// Opus in Ogg (RFC 7845). Its identification header, the first of two
// header packets (OpusHead, OpusTags):
//
//   0   "OpusHead"
//   8   version u8
//   9   channels u8
//   10  pre-skip u16, samples at 48 kHz the decoder drops
//   12  the input's rate u32, for information only
//   16  output gain i16, mapping family u8 (and for a family other than 0
//       its stream counts and channel mapping)
//
// Opus always decodes at 48 kHz and counts its granule positions at that
// rate, the pre-skip among them. Every audio packet completes its own
// samples, the first one too.

#include "codec/codecs.h"
#include "util/coding.h"

namespace marrowgate {

namespace {

bool readOpusHeader(const uint8_t* packet, size_t length, CodecFacts* facts) {
  if (length < 19) return false;
  facts->channels = packet[9];
  facts->preSkip = decodeFixed16(packet + 10);
  facts->inputRate = decodeFixed32(packet + 12);
  return true;
}

// The samples, at 48 kHz, of the packet of `length` bytes at `packet`, from
// its table-of-contents byte and frame count (RFC 6716, section 3.1); 0
// when it has none.
uint32_t opusPacketSamples(const uint8_t* packet, size_t length) {
  if (length == 0) return 0;
  // The configuration, bits 7-3 of the first byte, sets the frame size:
  // SILK 10, 20, 40, 60 ms; hybrid 10, 20 ms; CELT 2.5, 5, 10, 20 ms.
  static constexpr uint32_t kSilk[] = {480, 960, 1920, 2880};
  static constexpr uint32_t kHybrid[] = {480, 960};
  static constexpr uint32_t kCelt[] = {120, 240, 480, 960};
  const uint32_t configuration = packet[0] >> 3;
  const uint32_t frameSamples = configuration < 12   ? kSilk[configuration % 4]
                                : configuration < 16 ? kHybrid[configuration % 2]
                                                     : kCelt[configuration % 4];
  // Bits 1-0 count the frames: one, two, two, or as the next byte says.
  uint32_t frames;
  switch (packet[0] & 3) {
    case 0:
      frames = 1;
      break;
    case 1:
    case 2:
      frames = 2;
      break;
    default:
      if (length < 2) return 0;
      frames = packet[1] & 0x3F;
      break;
  }
  return frames * frameSamples;
}

}  // namespace

extern const CodecTraits kOpusCodec = {
    .codec = Codec::kOpus,
    .name = "opus",
    .title = "Opus",
    .signature = {"OpusHead", 8},
    .readHeader = readOpusHeader,
    .headerPackets = 2,
    .fixedRate = 48000,
    .granuleCountsSamples = true,
    .firstAudioSamples = opusPacketSamples,
    .packable = true,
    .decodable = true,
    .encodable = true,
};

}  // namespace marrowgate
