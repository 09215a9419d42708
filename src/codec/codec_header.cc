#include "codec/codec_header.h"

#include <cstring>

#include "util/coding.h"

namespace marrowgate {

namespace {

constexpr uint32_t kOpusRate = 48000;

bool startsWith(const uint8_t* packet, size_t length, const char* signature, size_t size) {
  return length >= size && std::memcmp(packet, signature, size) == 0;
}

}  // namespace

CodecFacts identifyCodec(const uint8_t* packet, size_t length) {
  CodecFacts facts;
  if (startsWith(packet, length, "\x01vorbis", 7)) {
    if (length < 16) return facts;
    facts.codec = Codec::kVorbis;
    facts.channels = packet[11];
    facts.sampleRate = decodeFixed32(packet + 12);
  } else if (startsWith(packet, length, "OpusHead", 8)) {
    if (length < 19) return facts;
    facts.codec = Codec::kOpus;
    facts.channels = packet[9];
    facts.sampleRate = kOpusRate;
    facts.preSkip = decodeFixed16(packet + 10);
  } else if (startsWith(packet, length,
                        "\x7F"
                        "FLAC",
                        5)) {
    if (length < 30) return facts;
    facts.codec = Codec::kFlac;
    facts.sampleRate = static_cast<uint32_t>(packet[27]) << 12 |
                       static_cast<uint32_t>(packet[28]) << 4 | packet[29] >> 4;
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

const char* codecName(Codec codec) {
  switch (codec) {
    case Codec::kVorbis:
      return "vorbis";
    case Codec::kOpus:
      return "opus";
    case Codec::kFlac:
      return "flac";
    case Codec::kSpeex:
      return "speex";
    case Codec::kTheora:
      return "theora";
    case Codec::kSkeleton:
      return "skeleton";
    case Codec::kUnknown:
      break;
  }
  return "unknown";
}

double durationSeconds(const CodecFacts& facts, uint32_t lastGranule) {
  if (facts.sampleRate == 0 || facts.codec == Codec::kTheora) return -1;
  // Opus counts the pre-skip, which is never heard, in its granule positions.
  const uint32_t samples = lastGranule > facts.preSkip ? lastGranule - facts.preSkip : 0;
  return static_cast<double>(samples) / facts.sampleRate;
}

}  // namespace marrowgate
