#include "pack/ogg_decoder.h"

#include <opus/opus_multistream.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <vector>

#include "pack/granules.h"
#include "pack/packet_durations.h"

namespace marrowgate {

namespace {

// Opus's largest packet: 120 ms at 48 kHz.
constexpr int kMaxOpusFrames = 5760;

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
  const int64_t start = granules[first] - timings[first].duration + facts.preSkip;
  *frames = static_cast<uint64_t>(std::max<int64_t>(0, granules.back() - start));
  return true;
}

// Passes on up to `left` of the frames decoded, after skipping `skip`.
class PlayedFrames {
 public:
  PlayedFrames(SoundEncoder* encoder, uint64_t skip, uint64_t frames, uint32_t channels)
      : encoder_(encoder), skip_(skip), left_(frames), channels_(channels) {}

  bool take(const float* frames, size_t count, std::string* error) {
    const auto skipped = static_cast<size_t>(std::min<uint64_t>(skip_, count));
    skip_ -= skipped;
    frames += skipped * channels_;
    count -= skipped;
    const auto kept = static_cast<size_t>(std::min<uint64_t>(left_, count));
    left_ -= kept;
    return kept == 0 || encoder_->write(frames, kept, error);
  }

 private:
  SoundEncoder* encoder_;
  uint64_t skip_;
  uint64_t left_;
  uint32_t channels_;
};

bool decodeVorbis(const OggLogicalStream& stream, PlayedFrames* played, std::string* error) {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  bool ok = true;
  for (size_t i = 0; i < kVorbisHeaderPackets && ok; ++i) {
    ogg_packet packet = packetView(stream.packets[i], i);
    ok = vorbis_synthesis_headerin(&info, &comment, &packet) == 0;
  }
  if (!ok) {
    *error = "its Vorbis headers do not decode";
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_synthesis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  const auto channels = static_cast<size_t>(info.channels);
  std::vector<float> interleaved;
  for (size_t i = kVorbisHeaderPackets; i < stream.packets.size() && ok; ++i) {
    ogg_packet packet = packetView(stream.packets[i], i);
    // A packet that is no audio adds nothing, as in every player.
    if (vorbis_synthesis(&block, &packet) != 0) continue;
    vorbis_synthesis_blockin(&dsp, &block);
    float** pcm = nullptr;
    int count;
    while (ok && (count = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0) {
      interleaved.resize(static_cast<size_t>(count) * channels);
      for (int f = 0; f < count; ++f) {
        for (size_t c = 0; c < channels; ++c) interleaved[f * channels + c] = pcm[c][f];
      }
      ok = played->take(interleaved.data(), static_cast<size_t>(count), error);
      vorbis_synthesis_read(&dsp, count);
    }
  }
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return ok;
}

bool decodeOpus(const OggLogicalStream& stream, uint32_t channels, PlayedFrames* played,
                std::string* error) {
  const std::vector<uint8_t>& head = stream.packets.front().bytes;
  int streams = 1;
  int coupled = channels == 2 ? 1 : 0;
  unsigned char mapping[255] = {0, 1};
  if (head[18] != 0) {
    if (head.size() < 21 + channels) {
      *error = "its OpusHead is cut short";
      return false;
    }
    streams = head[19];
    coupled = head[20];
    std::copy(head.begin() + 21, head.begin() + 21 + channels, mapping);
  }
  int status = OPUS_OK;
  OpusMSDecoder* decoder = opus_multistream_decoder_create(static_cast<opus_int32>(kOpusSampleRate),
                                                           static_cast<int>(channels), streams,
                                                           coupled, mapping, &status);
  if (decoder == nullptr || status != OPUS_OK) {
    *error = std::string("libopus cannot decode it: ") + opus_strerror(status);
    return false;
  }
  std::vector<float> pcm(size_t{kMaxOpusFrames} * channels);
  bool ok = true;
  for (size_t i = kOpusHeaderPackets; i < stream.packets.size() && ok; ++i) {
    const std::vector<uint8_t>& bytes = stream.packets[i].bytes;
    const int count =
        opus_multistream_decode_float(decoder, bytes.data(), static_cast<opus_int32>(bytes.size()),
                                      pcm.data(), kMaxOpusFrames, 0);
    if (count < 0) {
      *error = "packet " + std::to_string(i) + " does not decode: " + opus_strerror(count);
      ok = false;
      break;
    }
    ok = played->take(pcm.data(), static_cast<size_t>(count), error);
  }
  opus_multistream_decoder_destroy(decoder);
  return ok;
}

}  // namespace

DecodedFormat decodedFormat(const CodecFacts& facts) { return {facts.sampleRate, facts.channels}; }

bool decodeInto(const OggLogicalStream& stream, const CodecFacts& facts, SoundEncoder* encoder,
                std::string* error) {
  uint64_t frames = 0;
  if (!playedFrames(stream, facts, &frames, error)) return false;
  if (facts.channels == 0 || facts.sampleRate == 0) {
    *error = "its header gives no channels or rate";
    return false;
  }
  if (facts.codec == Codec::kVorbis) {
    PlayedFrames played(encoder, 0, frames, facts.channels);
    return decodeVorbis(stream, &played, error);
  }
  PlayedFrames played(encoder, facts.preSkip, frames, facts.channels);
  return decodeOpus(stream, facts.channels, &played, error);
}

}  // namespace marrowgate
