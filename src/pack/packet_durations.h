// How many samples each packet of a stream adds, in the granule units of
// its codec, read with the codec's own library: the header packets add
// none, and each audio packet what its codec's decoder makes of it (pack's
// row of the codec, pack_codecs.h, and its file, vorbis_pack.cc or
// opus_pack.cc, say how).

#ifndef MARROWGATE_PACK_PACKET_DURATIONS_H_
#define MARROWGATE_PACK_PACKET_DURATIONS_H_

#include <string>
#include <vector>

#include "codec/codecs.h"
#include "pack/granules.h"
#include "pack/ogg_input.h"

namespace marrowgate {

// The timing of every packet of `stream`, whose codec is `codec`, in
// `timings`. False, with `error` naming the packet, when pack does not pack
// the codec, the headers are not the codec's or a packet is none of its.
bool timePackets(Codec codec, const OggLogicalStream& stream, std::vector<PacketTiming>* timings,
                 std::string* error);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_PACKET_DURATIONS_H_
