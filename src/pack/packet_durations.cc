#include "pack/packet_durations.h"

#include <opus/opus.h>
#include <vorbis/codec.h>

#include <cstring>

namespace marrowgate {

namespace {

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
  VorbisHeaders headers;
  long previousBlock = 0;  // none yet
  for (size_t i = 0; i < stream.packets.size(); ++i) {
    ogg_packet packet = packetView(stream.packets[i], i);
    PacketTiming& timing = (*timings)[i];
    if (i < kVorbisHeaderPackets) {
      if (vorbis_synthesis_headerin(&headers.info, &headers.comment, &packet) != 0) {
        *error = "packet " + std::to_string(i) + " is not Vorbis header " + std::to_string(i);
        return false;
      }
      timing.header = true;
      continue;
    }
    const long block = vorbis_packet_blocksize(&headers.info, &packet);
    if (block <= 0) continue;
    timing.duration = previousBlock == 0 ? 0 : previousBlock / 4 + block / 4;
    previousBlock = block;
  }
  if (stream.packets.size() < kVorbisHeaderPackets) {
    *error = "the stream ends within its headers";
    return false;
  }
  return true;
}

bool timeOpus(const OggLogicalStream& stream, std::vector<PacketTiming>* timings,
              std::string* error) {
  for (size_t i = 0; i < stream.packets.size(); ++i) {
    const std::vector<uint8_t>& bytes = stream.packets[i].bytes;
    PacketTiming& timing = (*timings)[i];
    if (i < kOpusHeaderPackets) {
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
                                            static_cast<opus_int32>(kOpusSampleRate));
    if (samples < 0) {
      *error = "packet " + std::to_string(i) + " is not an Opus packet";
      return false;
    }
    timing.duration = samples;
  }
  if (stream.packets.size() < kOpusHeaderPackets) {
    *error = "the stream ends within its headers";
    return false;
  }
  return true;
}

}  // namespace

bool timePackets(Codec codec, const OggLogicalStream& stream, std::vector<PacketTiming>* timings,
                 std::string* error) {
  timings->assign(stream.packets.size(), PacketTiming{});
  for (size_t i = 0; i < stream.packets.size(); ++i) {
    (*timings)[i].pageGranule = stream.packets[i].pageGranule;
    (*timings)[i].endsPage = stream.packets[i].endsPage;
  }
  switch (codec) {
    case Codec::kVorbis:
      return timeVorbis(stream, timings, error);
    case Codec::kOpus:
      return timeOpus(stream, timings, error);
    default:
      *error =
          std::string("codec ") + codecName(codec) + "; marrowgate-pack packs Vorbis and Opus only";
      return false;
  }
}

}  // namespace marrowgate
