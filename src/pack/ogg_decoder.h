// Decodes a Vorbis or Opus stream read from an Ogg file (libvorbis,
// libopus) into a SoundEncoder, so that --convert fits it to another
// stream's format. Exactly the frames a player gives back are passed on:
// from the stream's start, after Opus's pre-skip, up to its last granule
// position, which may trim the last packet.

#ifndef MARROWGATE_PACK_OGG_DECODER_H_
#define MARROWGATE_PACK_OGG_DECODER_H_

#include <cstdint>
#include <string>

#include "codec/codec_header.h"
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

// Decodes `stream`, of `facts`, into `encoder`, made for decodedFormat().
// False, with `error` naming the packet, when it does not decode.
bool decodeInto(const OggLogicalStream& stream, const CodecFacts& facts, SoundEncoder* encoder,
                std::string* error);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_OGG_DECODER_H_
