/*
 * Turns one Ogg logical stream into sound for a SoundEncoder. decodeInto first counts the frames
 * to be heard from packet timings and granule positions, then checks the format and codec, and
 * only then runs the codec's decoder. The decoder hands its blocks to PlayedFrames, which drops
 * the pre-skip and everything past that count.
 */
#include "pack/ogg_decoder.h"

#include <algorithm>
#include <vector>

#include "pack/granules.h"
#include "pack/pack_codecs.h"
#include "pack/packet_durations.h"

namespace marrowgate {

namespace {

// The frames a player gives back of `stream`: from where its first audio
// packet starts to its last granule position, Opus's pre-skip left out.
bool playedFrames(const OggLogicalStream& stream, const CodecFacts& facts, uint64_t* frames,
                  std::string* error) {
  std::vector<PacketTiming> timings;
  std::vector<int64_t> granules;
  if (!timePackets(facts.codec, stream, &timings, error) ||
      !assignGranules(timings, &granules, error)) {
    return false;
  }
  size_t first = 0;
  while (first < timings.size() && timings[first].header) ++first;
  if (first == timings.size()) {
    *frames = 0;
    return true;
  }
  // With a first granule of 960, a duration of 960 and a pre-skip of 312, the start is 312, so a
  // last granule of 48000 leaves 47688 frames. A last granule before the start counts as 0 instead
  // of wrapping round.
  const int64_t start = granules[first] - timings[first].duration + facts.preSkip;
  *frames = static_cast<uint64_t>(std::max<int64_t>(0, granules.back() - start));
  return true;
}

}  // namespace

// The skip may span calls: with 312 to skip and blocks of 200, the first is dropped whole and the
// second loses 112.
bool PlayedFrames::take(const float* frames, size_t count, std::string* error) {
  const auto skipped = static_cast<size_t>(std::min<uint64_t>(skip_, count));
  skip_ -= skipped;
  frames += skipped * channels_;
  count -= skipped;
  const auto kept = static_cast<size_t>(std::min<uint64_t>(left_, count));
  left_ -= kept;
  return kept == 0 || encoder_->write(frames, kept, error);
}

DecodedFormat decodedFormat(const CodecFacts& facts) { return {facts.sampleRate, facts.channels}; }

bool decodeInto(const OggLogicalStream& stream, const CodecFacts& facts, SoundEncoder* encoder,
                std::string* error) {
  uint64_t frames = 0;
  if (!playedFrames(stream, facts, &frames, error)) return false;
  if (facts.channels == 0 || facts.sampleRate == 0) {
    *error = "its header gives no channels or rate";
    return false;
  }
  if (!codecTraits(facts.codec).decodable) {
    *error = std::string("marrowgate-pack decodes ") +
             listCodecs(&CodecTraits::decodable, true, "and") + " only";
    return false;
  }
  // Opus's pre-skip is never heard; it is 0 for every other codec.
  PlayedFrames played(encoder, facts.preSkip, frames, facts.channels);
  return packCodec(facts.codec).decode(stream, facts, &played, error);
}

}  // namespace marrowgate
