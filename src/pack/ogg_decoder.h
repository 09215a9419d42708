// Decodes a stream read from an Ogg file, of a codec pack decodes (its row
// of pack_codecs.h says how), into a SoundEncoder, so that --convert fits
// it to another stream's format. Exactly the frames a player gives back are
// passed on: from the stream's start, after Opus's pre-skip, up to its last
// granule position, which may trim the last packet.

#ifndef MARROWGATE_PACK_OGG_DECODER_H_
#define MARROWGATE_PACK_OGG_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/codecs.h"
#include "pack/ogg_input.h"
#include "pack/sound_encoder.h"

namespace marrowgate {

// The rate and channels a stream of `facts` decodes to: what a SoundEncoder
// for it takes.
struct DecodedFormat {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
};
DecodedFormat decodedFormat(const CodecFacts& facts);

// Passes on what a codec's decoder gives (pack_codecs.h) as a player plays
// it: up to `frames` of the frames decoded, after skipping `skip`.
class PlayedFrames {
 public:
  PlayedFrames(SoundEncoder* encoder, uint64_t skip, uint64_t frames, uint32_t channels)
      : encoder_(encoder), skip_(skip), left_(frames), channels_(channels) {}

  // Takes `count` interleaved frames. False, with `error`, when the encoder
  // fails.
  bool take(const float* frames, size_t count, std::string* error);

 private:
  SoundEncoder* encoder_;
  uint64_t skip_;
  uint64_t left_;
  uint32_t channels_;
};

// Decodes `stream`, of `facts`, into `encoder`, made for decodedFormat().
// False, with `error` naming the packet, when it does not decode.
bool decodeInto(const OggLogicalStream& stream, const CodecFacts& facts, SoundEncoder* encoder,
                std::string* error);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_OGG_DECODER_H_
