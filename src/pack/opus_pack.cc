// What marrowgate-pack does with Opus, with libopus:
//
//   timing    the two header packets add none; every audio packet adds
//             opus_packet_get_nb_samples() at 48 kHz
//   decoding  libopus's multistream decoder, at 48 kHz, of the channel
//             mapping OpusHead gives
//   encoding  OpusStreamEncoder (opus_encoder.h), in 20 ms frames; a sound
//             too short to give the packets a stream needs to bind takes
//             the largest frame size that still gives enough, or with 2.5 ms
//             frames silence before the sound, which the pre-skip drops:
//             the decoded length is still exact

#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "demux/demultiplexer.h"
#include "pack/ogg_decoder.h"
#include "pack/opus_encoder.h"
#include "pack/pack_codecs.h"
#include "pack/sound_encoder.h"

namespace marrowgate {

namespace {

// Opus's largest packet: 120 ms at 48 kHz.
constexpr int kMaxFrames = 5760;
// Frame sizes at 48 kHz, largest first: 20, 10, 5 and 2.5 ms.
constexpr uint32_t kFrameSizes[] = {960, 480, 240, 120};

bool timeOpus(const OggLogicalStream& stream, std::vector<PacketTiming>* timings,
              std::string* error) {
  const size_t headerPackets = kOpusCodec.headerPackets;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < stream.packets.size(); ++i) {
    PacketTiming& timing = (*timings)[i];
    // A packet's first two bytes say its frames and their size.
    const OggPacket& packet = stream.packets[i];
    if (i >= headerPackets) {
      bytes.assign(packet.head, packet.head + std::min<size_t>(packet.length, sizeof(packet.head)));
    } else if (!readPacket(stream, i, &bytes, error)) {
      return false;
    }
    if (i < headerPackets) {
      const char* signature = i == 0 ? "OpusHead" : "OpusTags";
      if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) {
        *error = "packet " + std::to_string(i) + " is not the " + signature + " header";
        return false;
      }
      timing.header = true;
      continue;
    }
    const int samples = bytes.empty() ? OPUS_INVALID_PACKET
                                      : opus_packet_get_nb_samples(
                                            bytes.data(), static_cast<opus_int32>(bytes.size()),
                                            static_cast<opus_int32>(kOpusCodec.fixedRate));
    if (samples < 0) {
      *error = "packet " + std::to_string(i) + " is not an Opus packet";
      return false;
    }
    timing.duration = samples;
  }
  if (stream.packets.size() < headerPackets) {
    *error = "the stream ends within its headers";
    return false;
  }
  return true;
}

bool decodeOpus(const OggLogicalStream& stream, const CodecFacts& facts, PlayedFrames* played,
                std::string* error) {
  const uint32_t channels = facts.channels;
  PacketReader reader(false);  // the caller names the input
  std::vector<uint8_t> head;
  if (!reader.read(stream, 0, &head, error)) return false;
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
  OpusMSDecoder* decoder = opus_multistream_decoder_create(
      static_cast<opus_int32>(kOpusCodec.fixedRate), static_cast<int>(channels), streams, coupled,
      mapping, &status);
  // A failed allocation is the run's, as any other.
  if (status == OPUS_ALLOC_FAIL) throw std::bad_alloc();
  if (decoder == nullptr || status != OPUS_OK) {
    *error = std::string("libopus cannot decode it: ") + opus_strerror(status);
    return false;
  }
  std::vector<float> pcm(size_t{kMaxFrames} * channels);
  bool ok = true;
  std::vector<uint8_t> bytes;
  for (size_t i = kOpusCodec.headerPackets; i < stream.packets.size() && ok; ++i) {
    ok = reader.read(stream, i, &bytes, error);
    if (!ok) break;
    const int count = opus_multistream_decode_float(
        decoder, bytes.data(), static_cast<opus_int32>(bytes.size()), pcm.data(), kMaxFrames, 0);
    if (count < 0) {
      *error = "packet " + std::to_string(i) + " does not decode: " + opus_strerror(count);
      ok = false;
      break;
    }
    ok = played->take(pcm.data(), static_cast<size_t>(count), error);
  }
  opus_multistream_decoder_destroy(decoder);
  return ok && reader.close(error);
}

// Writes the headers and encodes `frames` in frames of `frameSamples`,
// after `leadSamples` of silence.
bool beginOpus(const SoundTarget& target, const std::vector<float>& frames, uint32_t frameSamples,
               uint32_t leadSamples, OpusStreamEncoder* opus, OggLogicalStream* stream,
               std::string* error) {
  opus->begin(target.sampleRate, frameSamples, leadSamples, stream);
  return opus->encode(frames.data(), frames.size() / target.channels, error);
}

bool startOpus(const SoundTarget& target, const std::vector<float>& frames,
               StreamEncoders* encoders, OggLogicalStream* stream, std::string* error) {
  OpusStreamEncoder& opus = encoders->opus;
  return opus.open(target.channels, target.bitrate, error) &&
         beginOpus(target, frames, kFrameSizes[0], 0, &opus, stream, error);
}

bool encodeOpus(StreamEncoders* encoders, const float* frames, size_t count, std::string* error) {
  return encoders->opus.encode(frames, count, error);
}

bool finishOpus(StreamEncoders* encoders, uint64_t length, OggLogicalStream*,
                uint64_t* playedFrames, std::string* error) {
  *playedFrames = length;
  return encoders->opus.finish(length, error);
}

bool encodeShortOpus(const SoundTarget& target, const std::vector<float>& frames,
                     StreamEncoders* encoders, OggLogicalStream* stream, uint64_t* playedFrames,
                     std::string* error) {
  OpusStreamEncoder& opus = encoders->opus;
  const uint64_t length = frames.size() / target.channels;
  if (!opus.open(target.channels, target.bitrate, error)) return false;
  // The largest frame that still gives enough packets; else the smallest,
  // after silence the pre-skip drops.
  const uint64_t decoded = opus.lookahead() + length;
  const uint32_t needed = kBindingRunRecords - kOpusCodec.headerPackets;
  uint32_t frameSamples = 0;
  for (const uint32_t size : kFrameSizes) {
    if ((decoded + size - 1) / size >= needed) {
      frameSamples = size;
      break;
    }
  }
  uint32_t lead = 0;
  if (frameSamples == 0) {
    frameSamples = kFrameSizes[std::size(kFrameSizes) - 1];
    lead = static_cast<uint32_t>((needed - 1) * frameSamples + 1 - decoded);
  }
  return beginOpus(target, frames, frameSamples, lead, &opus, stream, error) &&
         finishOpus(encoders, length, stream, playedFrames, error);
}

}  // namespace

extern const PackCodec kOpusPack = {
    .timePackets = timeOpus,
    .decode = decodeOpus,
    .startEncoding = startOpus,
    .encode = encodeOpus,
    .finishEncoding = finishOpus,
    .encodeShort = encodeShortOpus,
};

}  // namespace marrowgate
