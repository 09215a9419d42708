// What marrowgate-pack does with each codec, one row each, in one table
// indexed by Codec as src/codec's is (codec/codecs.h). The codec's row there
// says whether pack times, decodes and encodes a stream of it, since
// marrowgate-info and the page's extractor read that and are built without
// the codecs' libraries; its row here says how, with the functions that
// need libvorbis or libopus. A null function is what pack does not do.
//
// Each codec pack handles has its own file: vorbis_pack.cc, opus_pack.cc.

#ifndef MARROWGATE_PACK_PACK_CODECS_H_
#define MARROWGATE_PACK_PACK_CODECS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/codecs.h"
#include "pack/granules.h"
#include "pack/ogg_input.h"

namespace marrowgate {

class PlayedFrames;     // ogg_decoder.h
struct SoundTarget;     // sound_encoder.h
struct StreamEncoders;  // sound_encoder.h

struct PackCodec {
  // Sets the header flag and the duration of the timing of each packet of
  // `stream` (packet_durations.h). False, with `error` naming the packet,
  // when the headers are not the codec's or a packet is none of its.
  bool (*timePackets)(const OggLogicalStream& stream, std::vector<PacketTiming>* timings,
                      std::string* error);

  // Decodes the audio of `stream`, of `facts`, into `played` (ogg_decoder.h).
  bool (*decode)(const OggLogicalStream& stream, const CodecFacts& facts, PlayedFrames* played,
                 std::string* error);

  // Encoding a sound into a stream of `target` (sound_encoder.h), with the
  // codec's encoder of `encoders`, its packets into `stream`: first the
  // sound's first `frames` (interleaved), which are enough to bind,
  bool (*startEncoding)(const SoundTarget& target, const std::vector<float>& frames,
                        StreamEncoders* encoders, OggLogicalStream* stream, std::string* error);
  // then `count` more at a time,
  bool (*encode)(StreamEncoders* encoders, const float* frames, size_t count, std::string* error);
  // and the end, after `length` frames in all, with in `playedFrames` what
  // decoders give back. A sound that ends before there are enough frames
  // to start is encoded whole, fitted to bind.
  bool (*finishEncoding)(StreamEncoders* encoders, uint64_t length, OggLogicalStream* stream,
                         uint64_t* playedFrames, std::string* error);
  bool (*encodeShort)(const SoundTarget& target, const std::vector<float>& frames,
                      StreamEncoders* encoders, OggLogicalStream* stream, uint64_t* playedFrames,
                      std::string* error);
};

// The row of `codec`.
const PackCodec& packCodec(Codec codec);

// Each codec's row, in its own file.
extern const PackCodec kVorbisPack;
extern const PackCodec kOpusPack;

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_PACK_CODECS_H_
