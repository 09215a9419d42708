// How many samples each packet of a Vorbis or Opus stream adds, in the
// granule units of its codec, read with the codecs' own libraries:
//
//   Vorbis: the three header packets add none; audio packet n adds
//           (previous block size / 4 + its block size / 4), where
//           vorbis_packet_blocksize() gives the block sizes from the setup
//           header's modes; the first audio packet, which completes no
//           sample, adds none. A packet libvorbis does not take for audio
//           is skipped by decoders, and adds none here either.
//   Opus:   the two header packets add none; every audio packet adds
//           opus_packet_get_nb_samples() at 48 kHz.

#ifndef MARROWGATE_PACK_PACKET_DURATIONS_H_
#define MARROWGATE_PACK_PACKET_DURATIONS_H_

#include <string>
#include <vector>

#include "codec/codec_header.h"
#include "pack/granules.h"
#include "pack/ogg_input.h"

namespace marrowgate {

// The timing of every packet of `stream`, whose codec is `codec` (Vorbis or
// Opus), in `timings`. False, with `error` naming the packet, when the
// headers are not the codec's or an Opus packet is not one.
bool timePackets(Codec codec, const OggLogicalStream& stream, std::vector<PacketTiming>* timings,
                 std::string* error);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_PACKET_DURATIONS_H_
