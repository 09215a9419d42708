/*
 * Tells an Ogg file from a sound file, by the first four bytes and then by libsndfile, and turns
 * sounds into encoded streams. PackInput::open() comes first, and isSound() then tells whether
 * readOgg() or encodeSound() applies; both go on with the handle it opened. Sound files and
 * decoded Ogg streams share one path: the target's open fields are filled in, a SoundEncoder takes
 * the frames, and its finish() gives the stream.
 */
#include "pack/sound_input.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "pack/ogg_decoder.h"
#include "platform/file_io.h"
#include "platform/utf8_path.h"
#include "util/number_format.h"

namespace marrowgate {

namespace {

// The frames read from a sound file at a time.
constexpr size_t kReadFrames = 4096;

std::string channelsName(uint32_t channels) {
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  return std::to_string(channels) + " channels";
}

// `target` with what it leaves open (0) taken from the sound's own.
SoundTarget completed(SoundTarget target, uint32_t sampleRate, uint32_t channels) {
  // A bitrate of 0 is left alone, as it asks for the codec's default.
  if (target.sampleRate == 0) target.sampleRate = sampleRate;
  if (target.channels == 0) target.channels = channels;
  return target;
}

}  // namespace

std::string formatName(const std::string& kind, uint32_t sampleRate, uint32_t channels) {
  return kind + " " + withThousands(sampleRate) + " Hz " + channelsName(channels);
}

std::string formatName(const CodecFacts& facts) {
  return formatName(codecTraits(facts.codec).title, facts.sampleRate, facts.channels);
}

bool fitsTarget(const CodecFacts& facts, const SoundTarget& target) {
  // The bitrate is not compared. An Opus target naming 44,100 Hz still matches a stream of 48,000
  // Hz, because decodedRate() is applied first.
  return facts.codec == target.codec && facts.channels == target.channels &&
         facts.sampleRate == decodedRate(target.codec, target.sampleRate);
}

PackInput::~PackInput() {
  if (file_ != nullptr) std::fclose(file_);
}

bool PackInput::open(const std::string& path, std::string* error) {
  path_ = path;
  file_ = openForReading(path);
  if (file_ == nullptr) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  char magic[4];
  // Kept for readOgg(), since a FIFO cannot give these bytes again. A shorter file leaves fewer
  // than four here.
  head_.assign(magic, std::fread(magic, 1, sizeof(magic), file_));
  if (head_ == "OggS") return true;
  // What libsndfile does not take is read as Ogg, which says what is wrong.
  std::string notSound;
  isSound_ = sound_.open(file_, &notSound);
  if (!isSound_ && sound_.unreadable()) {
    *error = notSound;
    return false;
  }
  // Back at the start, the Ogg reader meets the first bytes again, so keeping them in head_ would
  // count them twice. On a FIFO the seek fails and head_ stays.
  if (!isSound_ && seekTo(file_, 0)) head_.clear();
  return true;
}

bool PackInput::readOgg(std::vector<OggLogicalStream>* streams, std::string* error,
                        const OggReadLimits& limits) {
  return readOggFile(file_, path_, head_, streams, error, limits);
}

bool PackInput::encodeSound(SoundTarget target, FittedSound* sound, std::string* error) {
  SoundFile& file = sound_;
  const SoundFormat& format = file.format();
  sound->from = formatName(format.container, format.sampleRate, format.channels);
  // Must come before the encoder is built, which takes remainders by the target's channel count.
  target = completed(target, format.sampleRate, format.channels);
  SoundEncoder encoder(target, format.sampleRate, format.channels);
  std::vector<float> frames(kReadFrames * format.channels);
  // A sound of 10,000 frames comes as 4,096, 4,096 and 1,808, then 0 ends the loop.
  for (;;) {
    const long got = file.read(frames.data(), kReadFrames, error);
    if (got < 0) return false;
    if (got == 0) break;
    if (!encoder.write(frames.data(), static_cast<size_t>(got), error)) return false;
  }
  return encoder.finish(&sound->encoded, error);
}

bool convertStream(const OggLogicalStream& stream, const CodecFacts& facts, SoundTarget target,
                   FittedSound* sound, std::string* error) {
  sound->from = formatName(facts);
  const DecodedFormat decoded = decodedFormat(facts);
  target = completed(target, decoded.sampleRate, decoded.channels);
  SoundEncoder encoder(target, decoded.sampleRate, decoded.channels);
  return decodeInto(stream, facts, &encoder, error) && encoder.finish(&sound->encoded, error);
}

}  // namespace marrowgate
