// Turns a sound of any rate and channel count into a stream of the codec,
// rate and channel count it must have (a slot of a container, or what pack
// is asked for): the channels mixed down or copied, the frames resampled
// with libsoxr, encoded by the codec's own functions (pack_codecs.h).
//
//   channels  the same: as they are; to one: the mean of all; from one: the
//             one in each; otherwise channel t is the mean of the channels
//             c with c mod T = t (T the channels wanted, fewer) or channel
//             t mod C (C the channels given, fewer)
//   rate      resampled to the stream's rate (Opus: always 48 kHz), to
//             exactly round(frames x new rate / old rate) frames
//
// A container stream needs kBindingRunRecords (13) packets to bind. The
// first frames are held back until there are enough of them to be sure of
// that; a sound that ends before is encoded whole at the end, fitted as its
// codec's file says (vorbis_pack.cc, opus_pack.cc):
//
//   Opus    a frame size small enough to give 11 audio packets, or with
//           2.5 ms frames silence before the sound, which the pre-skip
//           drops: the decoded length is still exact
//   Vorbis  silence after the sound until libvorbis gives 10 audio packets,
//           the last granule position trimming it where the packet before
//           ends within the sound; a Vorbis packet completes 64 samples at
//           least, so a sound shorter than 9 of them plays padded
//
// Everything is streamed: what is held is the packets and those first
// frames.

#ifndef MARROWGATE_PACK_SOUND_ENCODER_H_
#define MARROWGATE_PACK_SOUND_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/codecs.h"
#include "pack/ogg_input.h"
#include "pack/opus_encoder.h"
#include "pack/pack_codecs.h"
#include "pack/vorbis_encoder.h"

namespace marrowgate {

// What a stream must be.
struct SoundTarget {
  Codec codec = Codec::kVorbis;  // one pack encodes to
  uint32_t sampleRate = 0;       // Opus: the rate its header names as the input's
  uint32_t channels = 0;
  uint32_t bitrate = 0;  // bits per second; 0 for the codec's default
};

// A sound encoded into a stream.
struct EncodedSound {
  OggLogicalStream stream;
  uint64_t frames = 0;        // the sound's length at the stream's rate
  uint64_t playedFrames = 0;  // what decoders give back: more when padded
};

// The encoder of each codec pack encodes to: a SoundEncoder's codec uses its
// own.
struct StreamEncoders {
  VorbisEncoder vorbis;
  OpusStreamEncoder opus;
};

class SoundEncoder {
 public:
  // Takes frames of `sourceChannels` at `sourceRate` into a stream of `target`.
  SoundEncoder(const SoundTarget& target, uint32_t sourceRate, uint32_t sourceChannels);
  ~SoundEncoder();
  SoundEncoder(const SoundEncoder&) = delete;
  SoundEncoder& operator=(const SoundEncoder&) = delete;

  // Takes `count` interleaved frames. False, with `error`, when the codec's
  // library or the resampler fails.
  bool write(const float* frames, size_t count, std::string* error);

  // Ends the sound and gives its stream.
  bool finish(EncodedSound* sound, std::string* error);

 private:
  bool resampled(const float* frames, size_t count, std::string* error);
  bool toCodec(const float* frames, size_t count, std::string* error);

  SoundTarget target_;
  const PackCodec* codec_;  // pack's row of the target's codec
  uint32_t codecRate_;      // the rate the codec is fed at
  uint32_t sourceRate_;
  uint32_t sourceChannels_;
  void* resampler_ = nullptr;  // libsoxr's; none when the rates agree
  uint64_t sourceFrames_ = 0;  // taken so far
  uint64_t codecFrames_ = 0;   // given on at the codec's rate so far
  std::vector<float> mixed_;
  std::vector<float> resampledFrames_;
  std::vector<float> held_;  // the first frames, until the codec starts
  bool started_ = false;
  OggLogicalStream stream_;
  StreamEncoders encoders_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_SOUND_ENCODER_H_
