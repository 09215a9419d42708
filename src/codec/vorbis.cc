// Vorbis. Its identification header, the first of three header packets
// (identification, comment, setup):
//
//   0   0x01 "vorbis"
//   7   version u32
//   11  channels u8
//   12  rate u32
//   16  maximum, nominal (20) and minimum bitrates, i32 each
//   28  block sizes, framing bit
//
// Its granule positions count samples; the first audio packet completes
// none, since it only primes the decoder's overlap.

#include "codec/codecs.h"
#include "util/coding.h"

namespace marrowgate {

namespace {

bool readVorbisHeader(const uint8_t* packet, size_t length, CodecFacts* facts) {
  if (length < 16) return false;
  facts->channels = packet[11];
  facts->sampleRate = decodeFixed32(packet + 12);
  if (length >= 24) {
    // Signed: 0 and negative values both mean unset.
    const auto nominal = static_cast<int32_t>(decodeFixed32(packet + 20));
    facts->nominalBitrate = nominal > 0 ? static_cast<uint32_t>(nominal) : 0;
  }
  return true;
}

}  // namespace

extern const CodecTraits kVorbisCodec = {
    .codec = Codec::kVorbis,
    .name = "vorbis",
    .title = "Vorbis",
    .signature = {"\x01vorbis", 7},
    .readHeader = readVorbisHeader,
    .headerPackets = 3,
    .granuleCountsSamples = true,
    .firstAudioSamples = nullptr,  // it completes none
    .packable = true,
    .decodable = true,
    .encodable = true,
};

}  // namespace marrowgate
