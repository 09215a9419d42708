// What marrowgate-pack does with Vorbis, with libvorbis:
//
//   timing    the three header packets add none; audio packet n adds
//             (previous block size / 4 + its block size / 4), where
//             vorbis_packet_blocksize() gives the block sizes from the setup
//             header's modes; the first audio packet, which completes no
//             sample, adds none. A packet libvorbis does not take for audio
//             is skipped by decoders, and adds none here either.
//   decoding  every audio packet libvorbis takes, as a player does
//   encoding  libvorbisenc (vorbis_encoder.h); a sound too short to give
//             the packets a stream needs to bind gets silence after it, in
//             steps of 64 frames, until libvorbis gives them, its last
//             granule position trimming it where the packet before ends
//             within the sound

#include <vorbis/codec.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "demux/demultiplexer.h"
#include "pack/ogg_decoder.h"
#include "pack/pack_codecs.h"
#include "pack/sound_encoder.h"
#include "pack/vorbis_encoder.h"

namespace marrowgate {

namespace {

// The steps a short sound's silence grows by.
constexpr uint64_t kPaddingStep = 64;

// libvorbis's decoder state for reading the headers, released however the
// reading ends.
struct VorbisHeaders {
  VorbisHeaders() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~VorbisHeaders() {
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  VorbisHeaders(const VorbisHeaders&) = delete;
  VorbisHeaders& operator=(const VorbisHeaders&) = delete;

  vorbis_info info;
  vorbis_comment comment;
};

bool timeVorbis(const OggLogicalStream& stream, std::vector<PacketTiming>* timings,
                std::string* error) {
  const size_t headerPackets = kVorbisCodec.headerPackets;
  VorbisHeaders headers;
  long previousBlock = 0;  // none yet
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < stream.packets.size(); ++i) {
    PacketTiming& timing = (*timings)[i];
    if (i < headerPackets) {
      if (!readPacket(stream, i, &bytes, error)) return false;
      ogg_packet packet = packetView(bytes, i);
      if (vorbis_synthesis_headerin(&headers.info, &headers.comment, &packet) != 0) {
        *error = "packet " + std::to_string(i) + " is not Vorbis header " + std::to_string(i);
        return false;
      }
      timing.header = true;
      continue;
    }
    // Its first byte says its mode: a type bit and at most six of mode.
    const OggPacket& audio = stream.packets[i];
    bytes.assign(audio.head, audio.head + std::min<size_t>(audio.length, sizeof(audio.head)));
    ogg_packet packet = packetView(bytes, i);
    const long block = vorbis_packet_blocksize(&headers.info, &packet);
    if (block <= 0) continue;
    timing.duration = previousBlock == 0 ? 0 : previousBlock / 4 + block / 4;
    previousBlock = block;
  }
  if (stream.packets.size() < headerPackets) {
    *error = "the stream ends within its headers";
    return false;
  }
  return true;
}

bool decodeVorbis(const OggLogicalStream& stream, const CodecFacts&, PlayedFrames* played,
                  std::string* error) {
  const size_t headerPackets = kVorbisCodec.headerPackets;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  bool ok = true;
  PacketReader reader(false);  // the caller names the input
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < headerPackets && ok; ++i) {
    if (!reader.read(stream, i, &bytes, error)) {
      vorbis_comment_clear(&comment);
      vorbis_info_clear(&info);
      return false;
    }
    ogg_packet packet = packetView(bytes, i);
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
  for (size_t i = headerPackets; i < stream.packets.size() && ok; ++i) {
    ok = reader.read(stream, i, &bytes, error);
    if (!ok) break;
    ogg_packet packet = packetView(bytes, i);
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
  return ok && reader.close(error);
}

bool startVorbis(const SoundTarget& target, const std::vector<float>& frames,
                 StreamEncoders* encoders, OggLogicalStream* stream, std::string* error) {
  VorbisEncoder& vorbis = encoders->vorbis;
  if (!vorbis.start(target.sampleRate, target.channels, target.bitrate, stream, error)) {
    return false;
  }
  vorbis.encode(frames.data(), frames.size() / target.channels);
  return true;
}

bool encodeVorbis(StreamEncoders* encoders, const float* frames, size_t count, std::string*) {
  encoders->vorbis.encode(frames, count);
  return true;
}

bool finishVorbis(StreamEncoders* encoders, uint64_t length, OggLogicalStream* stream,
                  uint64_t* playedFrames, std::string*) {
  encoders->vorbis.finish(length);
  *playedFrames = static_cast<uint64_t>(stream->packets.back().pageGranule);
  return true;
}

bool encodeShortVorbis(const SoundTarget& target, const std::vector<float>& frames, StreamEncoders*,
                       OggLogicalStream* stream, uint64_t* playedFrames, std::string* error) {
  const uint32_t channels = target.channels;
  const uint64_t length = frames.size() / channels;
  std::vector<float> padded;
  // The sound with `padding` frames of silence after it, into `trial`:
  // whether that gives packets enough to bind; nothing when libvorbis fails.
  auto enough = [&](uint64_t padding, OggLogicalStream* trial) -> std::optional<bool> {
    padded = frames;
    padded.resize((length + padding) * channels, 0.0f);
    *trial = OggLogicalStream{};
    trial->serial = stream->serial;
    VorbisEncoder encoder;
    if (!encoder.start(target.sampleRate, channels, target.bitrate, trial, error)) {
      return std::nullopt;
    }
    encoder.encode(padded.data(), length + padding);
    encoder.finish(length);
    return trial->packets.size() >= kBindingRunRecords;
  };
  // Silence doubled until it is enough, then halved back between too little
  // and enough, to within a step: a few encodings, however short the sound.
  OggLogicalStream trial;
  uint64_t tooLittle = 0;
  uint64_t padding = 0;
  for (std::optional<bool> bound; !(bound = enough(padding, &trial)).value_or(false);) {
    if (!bound) return false;
    tooLittle = padding;
    padding = padding == 0 ? kPaddingStep : padding * 2;
  }
  while (padding - tooLittle > kPaddingStep) {
    const uint64_t middle = tooLittle + (padding - tooLittle) / 2;
    const std::optional<bool> bound = enough(middle, &trial);
    if (!bound) return false;
    (*bound ? padding : tooLittle) = middle;
  }
  if (!enough(padding, &trial).value_or(false)) return false;
  *stream = std::move(trial);
  *playedFrames = static_cast<uint64_t>(stream->packets.back().pageGranule);
  return true;
}

}  // namespace

extern const PackCodec kVorbisPack = {
    .timePackets = timeVorbis,
    .decode = decodeVorbis,
    .startEncoding = startVorbis,
    .encode = encodeVorbis,
    .finishEncoding = finishVorbis,
    .encodeShort = encodeShortVorbis,
};

}  // namespace marrowgate
