/*
 * Carries each packet's page facts into its timing, then leaves the sample counts to the codec's
 * own timing code, refusing codecs pack does not take.
 */
#include "pack/packet_durations.h"

#include "pack/pack_codecs.h"

namespace marrowgate {

bool timePackets(Codec codec, const OggLogicalStream& stream, std::vector<PacketTiming>* timings,
                 std::string* error) {
  // Drops what an earlier call left, so timing `i` is packet `i`'s, even when the codec is refused
  // below.
  timings->assign(stream.packets.size(), PacketTiming{});
  for (size_t i = 0; i < stream.packets.size(); ++i) {
    (*timings)[i].pageGranule = stream.packets[i].pageGranule;
    (*timings)[i].endsPage = stream.packets[i].endsPage;
  }
  if (!codecTraits(codec).packable) {
    *error = std::string("codec ") + codecName(codec) + "; marrowgate-pack packs " +
             listCodecs(&CodecTraits::packable, true, "and") + " only";
    return false;
  }
  return packCodec(codec).timePackets(stream, timings, error);
}

}  // namespace marrowgate
