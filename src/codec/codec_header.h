// What the first packet of an Ogg logical stream tells about it: the codec,
// named by the signature its identification header starts with, and where
// that header gives them, the sample rate and the number of channels.
//
//   codec   first packet starts with   rate and channels at (little-endian
//                                      unless said)
//   Vorbis  0x01 "vorbis"              channels u8 at 11, rate u32 at 12,
//                                      nominal bitrate i32 at 20
//   Opus    "OpusHead"                 channels u8 at 9, pre-skip u16 at 10,
//                                      the input's rate u32 at 12
//   FLAC    0x7F "FLAC"                STREAMINFO from 17: rate 20 bits
//                                      big-endian from byte 27, channels - 1
//                                      in bits 3-1 of byte 29
//   Speex   "Speex   "                 rate u32 at 36, channels u32 at 48
//   Theora  0x80 "theora"              (video: none)
//   Skeleton "fishead" 0x00            (an index of the other streams: none)
//
// Opus always decodes at 48 kHz and counts its granule positions at that
// rate whatever rate its header names as the input's, so 48000 is its rate
// here. A packet too short for its header's fields is unknown.

#ifndef MARROWGATE_CODEC_CODEC_HEADER_H_
#define MARROWGATE_CODEC_CODEC_HEADER_H_

#include <cstddef>
#include <cstdint>

namespace marrowgate {

// The header packets before the audio: identification, comment and setup
// for Vorbis; identification and tags for Opus.
constexpr uint32_t kVorbisHeaderPackets = 3;
constexpr uint32_t kOpusHeaderPackets = 2;
// The rate Opus always decodes at and counts its granule positions in.
constexpr uint32_t kOpusSampleRate = 48000;

enum class Codec { kUnknown, kVorbis, kOpus, kFlac, kSpeex, kTheora, kSkeleton };

struct CodecFacts {
  Codec codec = Codec::kUnknown;
  uint32_t sampleRate = 0;      // 0 when the header gives none
  uint32_t channels = 0;        // 0 when the header gives none
  uint32_t preSkip = 0;         // Opus: samples at 48 kHz the decoder drops at the start
  uint32_t inputRate = 0;       // Opus: the rate of the sound it was encoded from; 0 if unknown
  uint32_t nominalBitrate = 0;  // Vorbis: bits per second the encoder aimed at; 0 if unset
  uint32_t headerPackets = 0;   // the packets before the audio; 0 when not known
};

// The facts of the stream whose first packet is the `length` bytes at `packet`.
CodecFacts identifyCodec(const uint8_t* packet, size_t length);

// What the programs know of a codec besides what its headers say: one row
// of one table (codec_header.cc) for each codec.
struct CodecTraits {
  Codec codec;
  // "vorbis", "opus", "flac", "speex", "theora", "skeleton" or "unknown".
  const char* name;
  // The name as a sentence gives it: "Vorbis", "Opus", "FLAC", ...
  const char* title;
  // Whether a granule position counts samples at the header's rate, so that
  // granule over rate is time. Theora's counts frames, shifted by the last
  // keyframe; a stream of no known codec says nothing.
  bool granuleCountsSamples;
  // Whether marrowgate-pack can time its packets (packet_durations.h), and so
  // pack a stream of it.
  bool packable;
};

// The row of `codec`.
const CodecTraits& codecTraits(Codec codec);

// The name of `codec`, as its row gives it.
inline const char* codecName(Codec codec) { return codecTraits(codec).name; }

// The samples the stream's first audio packet, the `length` bytes at
// `packet`, completes: an Opus packet its own, a Vorbis one none (it only
// primes the decoder's overlap); 0 for every other codec.
uint32_t firstAudioPacketSamples(Codec codec, const uint8_t* packet, size_t length);

// The samples, at 48 kHz, of the Opus packet of `length` bytes at `packet`,
// from its table-of-contents byte and frame count; 0 when it has none.
uint32_t opusPacketSamples(const uint8_t* packet, size_t length);

// The stream's playing time in seconds when its audio starts at granule
// position `start` and ends at `lastGranule`, or a negative value when the
// facts give no rate.
double durationSeconds(const CodecFacts& facts, uint32_t start, uint32_t lastGranule);

}  // namespace marrowgate

#endif  // MARROWGATE_CODEC_CODEC_HEADER_H_
