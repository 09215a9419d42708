// What marrowgate-pack makes of an input that is a sound rather than a
// stream to pack as it stands: a sound file (sound_file.h) encoded, or an
// Ogg stream of another format decoded and encoded again (--convert), into
// the codec, rate and channels its output must have.

#ifndef MARROWGATE_PACK_SOUND_INPUT_H_
#define MARROWGATE_PACK_SOUND_INPUT_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/codecs.h"
#include "pack/ogg_input.h"
#include "pack/sound_encoder.h"
#include "pack/sound_file.h"

namespace marrowgate {

// How a format is named in pack's lines: "Vorbis 48,000 Hz stereo",
// "WAV 44,100 Hz mono", "Opus 48,000 Hz 6 channels".
std::string formatName(const std::string& kind, uint32_t sampleRate, uint32_t channels);
// The format a stream of `facts` plays as; Opus always at 48 kHz.
std::string formatName(const CodecFacts& facts);

// Whether a stream of `facts` plays as one of `target` does: the same codec,
// channels and rate decoded at (Opus's always 48 kHz).
bool fitsTarget(const CodecFacts& facts, const SoundTarget& target);

// A sound encoded for its output.
struct FittedSound {
  EncodedSound encoded;
  std::string from;  // the format it was given in, as formatName() says it
};

// An input of pack's, opened once (a FIFO gives its bytes only once), and
// what its first bytes say it is: an Ogg file, or else a sound file when
// libsndfile takes it for one.
class PackInput {
 public:
  PackInput() = default;
  ~PackInput();
  PackInput(const PackInput&) = delete;
  PackInput& operator=(const PackInput&) = delete;

  // Opens `path`. False, with `error` (without the path), when it cannot.
  bool open(const std::string& path, std::string* error);

  // Whether it is a sound file to encode rather than an Ogg file.
  bool isSound() const { return isSound_; }

  // Reads an Ogg file's logical streams (ogg_input.h), within `limits`.
  bool readOgg(std::vector<OggLogicalStream>* streams, std::string* error,
               const OggReadLimits& limits = {});

  // Encodes a sound file into `target`; a target rate or channel count of 0
  // takes the sound's own. False, with `error`, when it cannot be read or
  // encoded.
  bool encodeSound(SoundTarget target, FittedSound* sound, std::string* error);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string head_;  // the bytes read to tell what it is
  bool isSound_ = false;
  SoundFile sound_;
};

// Decodes `stream`, whose first packet says `facts`, and encodes it into
// `target` (0 for the rate or channels keeps the stream's).
bool convertStream(const OggLogicalStream& stream, const CodecFacts& facts, SoundTarget target,
                   FittedSound* sound, std::string* error);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_SOUND_INPUT_H_
