/*
 * Feeds interleaved float frames to libvorbis and appends the packets it gives to the caller's
 * stream. start() comes first and adds the three headers, encode() may follow any number of times,
 * and finish() comes last. The latter two hand samples or the end mark to dsp_, then drain() takes
 * out what is ready. The stream is held by pointer, so it must outlive these calls.
 */
#include "pack/vorbis_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

#include "util/number_format.h"

namespace marrowgate {

namespace {

// libvorbis's quality where no bitrate is asked for: about 128 kbit/s for
// stereo at 44.1 kHz.
constexpr float kDefaultQuality = 0.4f;

// A negative granule position, libvorbis's mark for none, is stored as 0.
void append(const ogg_packet& packet, OggLogicalStream* stream) {
  holdPacket(packet.packet, static_cast<size_t>(packet.bytes),
             packet.granulepos < 0 ? 0 : packet.granulepos, true, stream);
}

}  // namespace

VorbisEncoder::~VorbisEncoder() {
  // These three are set up only after an encoding setup succeeded. info_ is cleared last because
  // dsp_ points to it.
  if (started_) {
    vorbis_block_clear(&block_);
    vorbis_dsp_clear(&dsp_);
    vorbis_comment_clear(&comment_);
  }
  vorbis_info_clear(&info_);
}

bool VorbisEncoder::start(uint32_t sampleRate, uint32_t channels, uint32_t bitrate,
                          OggLogicalStream* stream, std::string* error) {
  stream_ = stream;
  channels_ = channels;
  vorbis_info_init(&info_);
  const auto rate = static_cast<long>(sampleRate);
  const auto count = static_cast<int>(channels);
  // An average bitrate without bitrate management, as an encoder's -b does:
  // libvorbis picks the quality that comes nearest. A bitrate it has no
  // setup for at this rate and channel count falls back to the quality.
  bool set = false;
  if (bitrate != 0) {
    set =
        vorbis_encode_setup_managed(&info_, count, rate, -1, static_cast<long>(bitrate), -1) == 0 &&
        vorbis_encode_ctl(&info_, OV_ECTL_RATEMANAGE2_SET, nullptr) == 0 &&
        vorbis_encode_setup_init(&info_) == 0;
    // A failed setup may leave info_ partly filled, so the quality setup begins from an empty one.
    if (!set) {
      vorbis_info_clear(&info_);
      vorbis_info_init(&info_);
    }
  }
  if (!set && vorbis_encode_init_vbr(&info_, count, rate, kDefaultQuality) != 0) {
    *error = "libvorbis cannot encode " + counted(channels, "channel") + " at " +
             withThousands(sampleRate) + " Hz";
    return false;
  }
  vorbis_comment_init(&comment_);
  vorbis_analysis_init(&dsp_, &info_);
  vorbis_block_init(&dsp_, &block_);
  started_ = true;
  ogg_packet identification, comments, setup;
  vorbis_analysis_headerout(&dsp_, &comment_, &identification, &comments, &setup);
  for (const ogg_packet* header : {&identification, &comments, &setup}) append(*header, stream_);
  return true;
}

void VorbisEncoder::encode(const float* frames, size_t count) {
  constexpr size_t kChunkFrames = 4096;
  // 10,000 frames go in as 4,096, 4,096 and 1,808. A count of 0 must skip the loop, since
  // reporting 0 frames to libvorbis ends the stream.
  while (count != 0) {
    const size_t chunk = std::min(count, kChunkFrames);
    float** buffer = vorbis_analysis_buffer(&dsp_, static_cast<int>(chunk));
    for (size_t i = 0; i < chunk; ++i) {
      for (uint32_t c = 0; c < channels_; ++c) buffer[c][i] = frames[i * channels_ + c];
    }
    vorbis_analysis_wrote(&dsp_, static_cast<int>(chunk));
    drain();
    frames += chunk * channels_;
    count -= chunk;
  }
}

void VorbisEncoder::finish(uint64_t length) {
  // Zero frames marks the end, which releases the last blocks; encode() must not follow.
  vorbis_analysis_wrote(&dsp_, 0);
  drain();
  std::vector<OggPacket>& packets = stream_->packets;
  if (packets.size() <= 3) return;
  // With three headers and two audio packets, index 3 is the one before the last; a lone audio
  // packet has only headers before it, hence 0. A length of 1,000 after a packet at 1,024 gives
  // 1,024.
  const int64_t before = packets.size() > 4 ? packets[packets.size() - 2].pageGranule : 0;
  packets.back().pageGranule = std::max(static_cast<int64_t>(length), before);
}

void VorbisEncoder::drain() {
  ogg_packet packet;
  while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
    // Without a packet to fill, the result goes through the bitrate engine, which the inner loop
    // empties.
    vorbis_analysis(&block_, nullptr);
    vorbis_bitrate_addblock(&block_);
    while (vorbis_bitrate_flushpacket(&dsp_, &packet) == 1) append(packet, stream_);
  }
}

}  // namespace marrowgate
