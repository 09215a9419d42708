// Encodes 48 kHz float frames into an Ogg Opus stream's packets with
// libopus's multistream encoder (channel mapping family 0 for one or two
// channels, 1 for up to eight), each packet on a page of its own:
//
//   packet 0  OpusHead: version 1, channels, pre-skip, the input's rate,
//             gain 0, mapping family (and for family 1 its stream counts
//             and channel mapping)
//   packet 1  OpusTags: libopus's version as vendor, no comments
//   then      one packet of `frameSamples` frames each, granule position
//             the frames decoded by its end, pre-skip included
//
// The pre-skip is the encoder's lookahead, as opusenc sets it, plus any
// silence put before the sound (`leadSamples`): a short sound that would
// give too few packets is lengthened at its start and the decoder drops it
// all. The last packet's granule position is pre-skip plus the sound's
// exact length, so decoders drop the rest of the last frame.

#ifndef MARROWGATE_PACK_OPUS_ENCODER_H_
#define MARROWGATE_PACK_OPUS_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pack/ogg_input.h"

struct OpusMSEncoder;

namespace marrowgate {

class OpusStreamEncoder {
 public:
  OpusStreamEncoder() = default;
  ~OpusStreamEncoder();
  OpusStreamEncoder(const OpusStreamEncoder&) = delete;
  OpusStreamEncoder& operator=(const OpusStreamEncoder&) = delete;

  // Sets up an encoder of `channels` at about `bitrate` bits per second (0:
  // libopus's own choice for the channels). False, with `error`, when
  // libopus takes none of it.
  bool open(uint32_t channels, uint32_t bitrate, std::string* error);

  // The frames the encoder's output lags its input by.
  uint32_t lookahead() const { return lookahead_; }

  // Writes the two headers to `stream`, then encodes frames of
  // `frameSamples` (120, 240, 480 or 960) after `leadSamples` of silence.
  void begin(uint32_t inputRate, uint32_t frameSamples, uint32_t leadSamples,
             OggLogicalStream* stream);

  // Encodes `count` interleaved frames. False, with `error`, when libopus
  // fails.
  bool encode(const float* frames, size_t count, std::string* error);

  // Encodes what is left, with silence to the last frame the sound's
  // `length` frames reach, and sets the last granule position to end there.
  bool finish(uint64_t length, std::string* error);

 private:
  bool encodeFrame(std::string* error);

  OpusMSEncoder* encoder_ = nullptr;
  OggLogicalStream* stream_ = nullptr;
  uint32_t channels_ = 0;
  uint32_t lookahead_ = 0;
  uint32_t frameSamples_ = 960;
  uint32_t preSkip_ = 0;
  int streams_ = 0;
  int coupledStreams_ = 0;
  unsigned char mapping_[8] = {};
  int family_ = 0;
  std::vector<float> frame_;  // the frame being gathered
  size_t gathered_ = 0;       // its frames so far
  uint64_t encoded_ = 0;      // frames given to libopus, silence included
};

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_OPUS_ENCODER_H_
