// The codecs of Ogg streams that the programs know, one row each: how the
// first packet of a stream tells it (its signature, and what its
// identification header says), how its granule positions count, and what
// marrowgate-pack does with it. Each codec's row is in its own file
// (vorbis.cc, opus.cc, flac.cc, speex.cc, theora.cc, skeleton.cc), and
// codecs.cc lists them in one table indexed by Codec.
//
// A codec is added with its file, its value in Codec, its row declared
// below and listed in the table, and its test vectors (codecs_test.cc); if
// marrowgate-pack handles it, with its row in pack's own table too
// (src/pack/pack_codecs.h), which holds what needs the codec's library:
// src/codec is built without them, for marrowgate-info and the page's
// extractor.

#ifndef MARROWGATE_CODEC_CODECS_H_
#define MARROWGATE_CODEC_CODECS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marrowgate {

// In the order of the table, which it indexes.
enum class Codec { kUnknown, kVorbis, kOpus, kFlac, kSpeex, kTheora, kSkeleton };
constexpr size_t kCodecCount = static_cast<size_t>(Codec::kSkeleton) + 1;

// What the first packet of a stream tells about it.
struct CodecFacts {
  Codec codec = Codec::kUnknown;
  uint32_t sampleRate = 0;      // 0 when the header gives none
  uint32_t channels = 0;        // 0 when the header gives none
  uint32_t preSkip = 0;         // Opus: samples at 48 kHz the decoder drops at the start
  uint32_t inputRate = 0;       // Opus: the rate of the sound it was encoded from; 0 if unknown
  uint32_t nominalBitrate = 0;  // Vorbis: bits per second the encoder aimed at; 0 if unset
  uint32_t headerPackets = 0;   // the packets before the audio; 0 when not known
};

// What the programs know of a codec: its row of the table. A row leaves out
// what is 0, false or null.
struct CodecTraits {
  Codec codec = Codec::kUnknown;
  // "vorbis", "opus", "flac", "speex", "theora", "skeleton" or "unknown".
  const char* name = "";
  // The name as a sentence gives it: "Vorbis", "Opus", "FLAC", ...
  const char* title = "";

  // What the stream's first packet, its identification header, starts with.
  std::string_view signature = {};
  // Reads the rate, channels and the like from the identification header,
  // the `length` bytes at `packet`, which start with the signature. False
  // when it is too short for them: the stream is then of no known codec.
  // Null when the header gives nothing the programs read.
  bool (*readHeader)(const uint8_t* packet, size_t length, CodecFacts* facts) = nullptr;
  // The header packets before the audio; 0 where the programs do not count
  // them.
  uint32_t headerPackets = 0;
  // The rate it always decodes at and counts its granule positions in,
  // whatever rate its header names (Opus: 48 kHz); 0 when it is the
  // header's.
  uint32_t fixedRate = 0;

  // Whether a granule position counts samples at the stream's rate, so that
  // granule over rate is time. Theora's counts frames, shifted by the last
  // keyframe; a stream of no known codec says nothing.
  bool granuleCountsSamples = false;
  // The samples the first audio packet, the `length` bytes at `packet`,
  // completes, which its granule position counts. Null when it completes
  // none (Vorbis's only primes the decoder's overlap), or where the
  // programs do not count them.
  uint32_t (*firstAudioSamples)(const uint8_t* packet, size_t length) = nullptr;

  // What marrowgate-pack does with it (src/pack/pack_codecs.h says how):
  bool packable = false;   // times its packets (packet_durations.h), and so packs a stream of it
  bool decodable = false;  // decodes a stream of it, to encode it again (--convert)
  bool encodable = false;  // encodes sounds to it
};

// The row of `codec`.
const CodecTraits& codecTraits(Codec codec);

// The name of `codec`, as its row gives it.
inline const char* codecName(Codec codec) { return codecTraits(codec).name; }

// The codec of the name `name` ("vorbis", ...); kUnknown for none.
Codec codecNamed(std::string_view name);

// The codecs whose row sets `can`, as a sentence lists them: their titles
// (or names) in the table's order, the last two joined by `conjunction`:
// "Vorbis and Opus".
std::string listCodecs(bool CodecTraits::*can, bool titles, const char* conjunction);

// The facts of the stream whose first packet is the `length` bytes at `packet`.
CodecFacts identifyCodec(const uint8_t* packet, size_t length);

// The samples the stream's first audio packet, the `length` bytes at
// `packet`, completes: 0 where its row counts none.
uint32_t firstAudioPacketSamples(Codec codec, const uint8_t* packet, size_t length);

// The rate a stream of `codec` whose header names `rate` decodes at and
// counts its granule positions in.
uint32_t decodedRate(Codec codec, uint32_t rate);

// The stream's playing time in seconds when its audio starts at granule
// position `start` and ends at `lastGranule`, or a negative value when the
// facts give no rate.
double durationSeconds(const CodecFacts& facts, uint32_t start, uint32_t lastGranule);

// Each codec's row, in its own file.
extern const CodecTraits kVorbisCodec;
extern const CodecTraits kOpusCodec;
extern const CodecTraits kFlacCodec;
extern const CodecTraits kSpeexCodec;
extern const CodecTraits kTheoraCodec;
extern const CodecTraits kSkeletonCodec;

}  // namespace marrowgate

#endif  // MARROWGATE_CODEC_CODECS_H_
