/*
 * Recognizes the codec of an Ogg stream from its first packet, and turns packets and granule
 * positions into sample counts and seconds. identifyCodec fills a CodecFacts, which
 * durationSeconds later combines with the codec's row from codecTraits to decide whether a time
 * can be given at all. Opus packets are also measured from their own leading bytes, without those
 * facts. No state is kept between calls.
 */
#include "codec/codec_header.h"

#include <cstring>
#include <iterator>

#include "util/coding.h"

namespace marrowgate {

namespace {

// The length is compared first so that memcmp does not read past a short packet. The size is
// passed in because a signature may contain a null byte, as Skeleton's does.
bool startsWith(const uint8_t* packet, size_t length, const char* signature, size_t size) {
  return length >= size && std::memcmp(packet, signature, size) == 0;
}

}  // namespace

// The codec is set only after the length check, so a matching signature on a truncated header
// still returns the default facts, kUnknown. The FLAC signature is split into two literals because
// a hex escape would otherwise take the F as another digit.
CodecFacts identifyCodec(const uint8_t* packet, size_t length) {
  CodecFacts facts;
  if (startsWith(packet, length, "\x01vorbis", 7)) {
    if (length < 16) return facts;
    facts.codec = Codec::kVorbis;
    facts.headerPackets = kVorbisHeaderPackets;
    facts.channels = packet[11];
    facts.sampleRate = decodeFixed32(packet + 12);
    // A Vorbis packet of 16 to 23 bytes is still accepted; its bitrate just stays 0.
    if (length >= 24) {
      // Signed: 0 and negative values both mean unset.
      const auto nominal = static_cast<int32_t>(decodeFixed32(packet + 20));
      facts.nominalBitrate = nominal > 0 ? static_cast<uint32_t>(nominal) : 0;
    }
  } else if (startsWith(packet, length, "OpusHead", 8)) {
    if (length < 19) return facts;
    facts.codec = Codec::kOpus;
    facts.headerPackets = kOpusHeaderPackets;
    facts.channels = packet[9];
    facts.sampleRate = kOpusSampleRate;
    facts.preSkip = decodeFixed16(packet + 10);
    facts.inputRate = decodeFixed32(packet + 12);
  } else if (startsWith(packet, length,
                        "\x7F"
                        "FLAC",
                        5)) {
    if (length < 30) return facts;
    facts.codec = Codec::kFlac;
    // For 44100, which is 0xAC44, the bytes are 0x0A, 0xC4 and a high half of 4: 0xA000 | 0xC40 |
    // 0x4.
    facts.sampleRate = static_cast<uint32_t>(packet[27]) << 12 |
                       static_cast<uint32_t>(packet[28]) << 4 | packet[29] >> 4;
    // The low bit belongs to the sample size and is shifted out. With 0x43 the field is 1, so
    // there are 2 channels.
    facts.channels = ((packet[29] >> 1) & 7) + 1u;
  } else if (startsWith(packet, length, "Speex   ", 8)) {
    if (length < 52) return facts;
    facts.codec = Codec::kSpeex;
    facts.sampleRate = decodeFixed32(packet + 36);
    facts.channels = decodeFixed32(packet + 48);
  } else if (startsWith(packet, length, "\x80theora", 7)) {
    facts.codec = Codec::kTheora;
  } else if (startsWith(packet, length, "fishead\0", 8)) {
    facts.codec = Codec::kSkeleton;
  }
  return facts;
}

// The assertion checks the number of rows, not their order, and relies on kSkeleton staying the
// last enumerator. The table is static, so the reference stays valid.
const CodecTraits& codecTraits(Codec codec) {
  // In the order of Codec, which indexes it.
  // clang-format off
  static constexpr CodecTraits kTraits[] = {
      // codec           name        title       granule counts samples  packable
      {Codec::kUnknown,  "unknown",  "unknown",  false,                  false},
      {Codec::kVorbis,   "vorbis",   "Vorbis",   true,                   true},
      {Codec::kOpus,     "opus",     "Opus",     true,                   true},
      {Codec::kFlac,     "flac",     "FLAC",     true,                   false},
      {Codec::kSpeex,    "speex",    "Speex",    true,                   false},
      {Codec::kTheora,   "theora",   "Theora",   false,                  false},
      {Codec::kSkeleton, "skeleton", "Skeleton", false,                  false},
  };
  // clang-format on
  static_assert(std::size(kTraits) == static_cast<size_t>(Codec::kSkeleton) + 1);
  return kTraits[static_cast<size_t>(codec)];
}

uint32_t firstAudioPacketSamples(Codec codec, const uint8_t* packet, size_t length) {
  return codec == Codec::kOpus ? opusPacketSamples(packet, length) : 0;
}

uint32_t opusPacketSamples(const uint8_t* packet, size_t length) {
  if (length == 0) return 0;
  // The configuration, bits 7-3 of the first byte, sets the frame size:
  // SILK 10, 20, 40, 60 ms; hybrid 10, 20 ms; CELT 2.5, 5, 10, 20 ms.
  static constexpr uint32_t kSilk[] = {480, 960, 1920, 2880};
  static constexpr uint32_t kHybrid[] = {480, 960};
  static constexpr uint32_t kCelt[] = {120, 240, 480, 960};
  const uint32_t configuration = packet[0] >> 3;
  // Sizes repeat in groups of four, or of two for hybrid, so the remainder picks the entry. 0x78
  // is configuration 15, and 15 % 2 = 1 gives 960.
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
      // The upper two bits are flags, not part of the count. For 0xFB 0x83 this gives 3 frames of
      // 960, or 2880 samples; a count of 0 gives 0.
      frames = packet[1] & 0x3F;
      break;
  }
  return frames * frameSamples;
}

double durationSeconds(const CodecFacts& facts, uint32_t start, uint32_t lastGranule) {
  // A zero rate must be caught before the division below. The -1 keeps "no time known" apart from
  // a length of 0.
  if (facts.sampleRate == 0 || !codecTraits(facts.codec).granuleCountsSamples) return -1;
  // Opus counts the pre-skip, which is never heard, in its granule positions.
  const uint64_t heard = uint64_t{start} + facts.preSkip;
  // The subtraction is unsigned and would wrap if the end came before the first heard sample, so
  // that case gives 0. For Opus from 0 to 144312 with a pre-skip of 312, 144000 samples remain, or
  // 3 seconds.
  const uint64_t samples = lastGranule > heard ? lastGranule - heard : 0;
  return static_cast<double>(samples) / facts.sampleRate;
}

}  // namespace marrowgate
