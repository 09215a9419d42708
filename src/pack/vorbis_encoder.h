// Encodes float frames into a Vorbis stream's packets with libvorbisenc,
// each packet on a page of its own with the granule position libvorbis
// gives it, as marrowgate-pack lays a stream out.
//
// The last packet's granule position is the sound's exact length, so that
// decoders drop what the last block adds past it; never less than the packet
// before it reaches, which would take back samples already played.

#ifndef MARROWGATE_PACK_VORBIS_ENCODER_H_
#define MARROWGATE_PACK_VORBIS_ENCODER_H_

#include <vorbis/codec.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pack/ogg_input.h"

namespace marrowgate {

class VorbisEncoder {
 public:
  VorbisEncoder() = default;
  ~VorbisEncoder();
  VorbisEncoder(const VorbisEncoder&) = delete;
  VorbisEncoder& operator=(const VorbisEncoder&) = delete;

  // Sets up a stream of `channels` at `sampleRate`, at about `bitrate` bits
  // per second (0: libvorbis's quality 0.4), and writes its three headers
  // to `stream`. False, with `error`, when libvorbis takes none of it.
  bool start(uint32_t sampleRate, uint32_t channels, uint32_t bitrate, OggLogicalStream* stream,
             std::string* error);

  // Encodes `count` interleaved frames.
  void encode(const float* frames, size_t count);

  // Encodes what is left and sets the last packet's granule position to
  // `length` frames (or the one before it, where that is later).
  void finish(uint64_t length);

 private:
  void drain();

  OggLogicalStream* stream_ = nullptr;
  uint32_t channels_ = 0;
  bool started_ = false;
  vorbis_info info_{};
  vorbis_comment comment_{};
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
};

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_VORBIS_ENCODER_H_
