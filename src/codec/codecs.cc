#include "codec/codecs.h"

#include <cstring>
#include <iterator>

namespace marrowgate {

namespace {

// A stream whose first packet is no known codec's: nothing is known of it.
constexpr CodecTraits kUnknownCodec = {
    .codec = Codec::kUnknown,
    .name = "unknown",
    .title = "unknown",
};

// Every codec's row, in the order of Codec. What each says of marrowgate-pack
// is carried out by pack's own table (src/pack/pack_codecs.cc), in the same
// order, which holds the functions that need the codecs' libraries.
const CodecTraits* const kCodecs[] = {
    &kUnknownCodec, &kVorbisCodec, &kOpusCodec,     &kFlacCodec,
    &kSpeexCodec,   &kTheoraCodec, &kSkeletonCodec,
};
static_assert(std::size(kCodecs) == kCodecCount);

}  // namespace

const CodecTraits& codecTraits(Codec codec) { return *kCodecs[static_cast<size_t>(codec)]; }

Codec codecNamed(std::string_view name) {
  for (const CodecTraits* row : kCodecs) {
    if (row->name == name) return row->codec;
  }
  return Codec::kUnknown;
}

std::string listCodecs(bool CodecTraits::*can, bool titles, const char* conjunction) {
  std::string list;
  size_t left = 0;
  for (const CodecTraits* row : kCodecs) left += row->*can ? 1 : 0;
  for (const CodecTraits* row : kCodecs) {
    if (!(row->*can)) continue;
    list += titles ? row->title : row->name;
    --left;
    if (left > 1) list += ", ";
    if (left == 1) list += std::string(" ") + conjunction + " ";
  }
  return list;
}

CodecFacts identifyCodec(const uint8_t* packet, size_t length) {
  for (const CodecTraits* row : kCodecs) {
    const std::string_view signature = row->signature;
    if (signature.empty() || length < signature.size() ||
        std::memcmp(packet, signature.data(), signature.size()) != 0) {
      continue;
    }
    CodecFacts facts;
    if (row->readHeader != nullptr && !row->readHeader(packet, length, &facts)) return {};
    facts.codec = row->codec;
    facts.headerPackets = row->headerPackets;
    if (row->fixedRate != 0) facts.sampleRate = row->fixedRate;
    return facts;
  }
  return {};
}

uint32_t firstAudioPacketSamples(Codec codec, const uint8_t* packet, size_t length) {
  const CodecTraits& row = codecTraits(codec);
  return row.firstAudioSamples != nullptr ? row.firstAudioSamples(packet, length) : 0;
}

uint32_t decodedRate(Codec codec, uint32_t rate) {
  const uint32_t fixed = codecTraits(codec).fixedRate;
  return fixed != 0 ? fixed : rate;
}

double durationSeconds(const CodecFacts& facts, uint32_t start, uint32_t lastGranule) {
  if (facts.sampleRate == 0 || !codecTraits(facts.codec).granuleCountsSamples) return -1;
  // Opus counts the pre-skip, which is never heard, in its granule positions.
  const uint64_t heard = uint64_t{start} + facts.preSkip;
  const uint64_t samples = lastGranule > heard ? lastGranule - heard : 0;
  return static_cast<double>(samples) / facts.sampleRate;
}

}  // namespace marrowgate
