#include "pack/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_io.h"

namespace marrowgate {

namespace {

// -1, the system's failure to seek in `source` kept.
sf_count_t seekFailed(SoundSource* source) {
  source->seekError = errno != 0 ? errno : EIO;
  return -1;
}

// libsndfile's reads, seeks and length through the file opened for it.
sf_count_t fileLength(void* user) {
  auto* source = static_cast<SoundSource*>(user);
  std::FILE* stream = source->file;
  const std::optional<uint64_t> at = positionOf(stream);
  if (!at || std::fseek(stream, 0, SEEK_END) != 0) return seekFailed(source);
  const std::optional<uint64_t> end = positionOf(stream);
  if (!end) return seekFailed(source);
  return seekTo(stream, *at) ? static_cast<sf_count_t>(*end) : seekFailed(source);
}

sf_count_t fileSeek(sf_count_t offset, int whence, void* user) {
  auto* source = static_cast<SoundSource*>(user);
  uint64_t base = 0;
  if (whence == SEEK_CUR) {
    const std::optional<uint64_t> at = positionOf(source->file);
    if (!at) return seekFailed(source);
    base = *at;
  } else if (whence == SEEK_END) {
    const sf_count_t length = fileLength(user);
    if (length < 0) return -1;
    base = static_cast<uint64_t>(length);
  }
  const auto target = static_cast<int64_t>(base) + offset;
  if (target < 0) return -1;
  if (!seekTo(source->file, static_cast<uint64_t>(target))) return seekFailed(source);
  return target;
}

sf_count_t fileRead(void* bytes, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(
      std::fread(bytes, 1, static_cast<size_t>(count), static_cast<SoundSource*>(user)->file));
}

sf_count_t fileWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t fileTell(void* user) {
  auto* source = static_cast<SoundSource*>(user);
  const std::optional<uint64_t> at = positionOf(source->file);
  return at ? static_cast<sf_count_t>(*at) : seekFailed(source);
}

// The name a user knows the file's kind by; empty for one pack does not take
// as a sound (libsndfile also reads Ogg, which pack reads as packets).
std::string containerName(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
      return "WAV";
    case SF_FORMAT_AIFF:
      return "AIFF";
    case SF_FORMAT_FLAC:
      return "FLAC";
    default:
      return {};
  }
}

// For C channels, the WAV channel that gives each Vorbis channel: the
// layouts WAV's default channel masks and Vorbis's channel mapping 1 name.
constexpr uint8_t kWaveChannelOfVorbis[kMaxSoundChannels + 1][kMaxSoundChannels] = {
    {},
    {0},
    {0, 1},
    {0, 2, 1},                 // L C R from L R C
    {0, 1, 2, 3},              // FL FR RL RR
    {0, 2, 1, 3, 4},           // FL C FR RL RR from FL FR C RL RR
    {0, 2, 1, 4, 5, 3},        // FL C FR RL RR LFE from FL FR C LFE RL RR
    {0, 2, 1, 5, 6, 4, 3},     // FL C FR SL SR RC LFE from FL FR C LFE RC SL SR
    {0, 2, 1, 6, 7, 4, 5, 3},  // FL C FR SL SR RL RR LFE from FL FR C LFE RL RR SL SR
};

}  // namespace

SoundFile::~SoundFile() {
  if (sound_ != nullptr) sf_close(static_cast<SNDFILE*>(sound_));
}

bool SoundFile::open(std::FILE* file, std::string* error) {
  source_ = {file, 0};
  if (!seekTo(file, 0)) {
    *error = "not an Ogg file, nor a sound file pack reads (WAV, AIFF, FLAC)";
    return false;
  }
  static SF_VIRTUAL_IO io = {fileLength, fileSeek, fileRead, fileWrite, fileTell};
  SF_INFO info{};
  SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &source_);
  sound_ = sound;
  if (source_.seekError != 0) {
    *error = std::string("cannot be read: ") + std::strerror(source_.seekError);
    unreadable_ = true;
    return false;
  }
  if (sound == nullptr) {
    *error = "not an Ogg file, nor a sound file pack reads (WAV, AIFF, FLAC)";
    return false;
  }
  format_.container = containerName(info.format);
  if (format_.container.empty()) {
    *error = "not an Ogg file, nor a sound file pack reads (WAV, AIFF, FLAC)";
    return false;
  }
  if (info.channels < 1 || static_cast<uint32_t>(info.channels) > kMaxSoundChannels) {
    *error = "a " + format_.container + " file of " + std::to_string(info.channels) +
             " channels; pack encodes 1 to " + std::to_string(kMaxSoundChannels);
    unreadable_ = true;
    return false;
  }
  if (info.samplerate < 1 || info.frames < 0) {
    *error = "a " + format_.container + " file whose header gives no sample rate or length";
    unreadable_ = true;
    return false;
  }
  format_.sampleRate = static_cast<uint32_t>(info.samplerate);
  format_.channels = static_cast<uint32_t>(info.channels);
  format_.frames = static_cast<uint64_t>(info.frames);
  // Integer samples as floats from -1 to 1, whatever their width, and float
  // ones as they are, over 1 included.
  sf_command(sound, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return true;
}

long SoundFile::read(float* samples, size_t frames, std::string* error) {
  auto* sound = static_cast<SNDFILE*>(sound_);
  const sf_count_t got = sf_readf_float(sound, samples, static_cast<sf_count_t>(frames));
  if (source_.seekError != 0) {
    *error = std::string("cannot be read: ") + std::strerror(source_.seekError);
    return -1;
  }
  if (got < 0 || (got == 0 && sf_error(sound) != SF_ERR_NO_ERROR)) {
    *error = std::string("cannot be read: ") + sf_strerror(sound);
    return -1;
  }
  if (got == 0 && std::ferror(source_.file)) {
    *error = std::string("cannot be read: ") + std::strerror(errno);
    return -1;
  }
  const uint32_t channels = format_.channels;
  if (channels > 2) {
    const uint8_t* order = kWaveChannelOfVorbis[channels];
    float frame[kMaxSoundChannels];
    for (sf_count_t f = 0; f < got; ++f) {
      float* at = samples + f * channels;
      std::copy(at, at + channels, frame);
      for (uint32_t c = 0; c < channels; ++c) at[c] = frame[order[c]];
    }
  }
  return static_cast<long>(got);
}

}  // namespace marrowgate
