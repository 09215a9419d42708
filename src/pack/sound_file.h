// A sound file that marrowgate-pack encodes into a stream: WAV (integer PCM
// of 8 to 32 bits, 32-bit float, WAVE_FORMAT_EXTENSIBLE), AIFF or FLAC, of
// 1 to 8 channels, read with libsndfile as interleaved float frames.
//
// Its channels come in the order Vorbis and Opus give them, which differs
// from WAV's and FLAC's from three channels on (WAV 5.1 is FL FR FC LFE BL
// BR; Vorbis 5.1 is FL FC FR BL BR LFE): each frame is reordered as read.
//
// libsndfile reads the file through a handle pack opened (a UTF-8 name on
// Windows too), from its start, so it must be one that seeks: a FIFO is
// never taken for a sound.

#ifndef MARROWGATE_PACK_SOUND_FILE_H_
#define MARROWGATE_PACK_SOUND_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace marrowgate {

// The most channels a sound pack encodes may have: Vorbis's and Opus's
// channel orders end at 7.1.
constexpr uint32_t kMaxSoundChannels = 8;

struct SoundFormat {
  std::string container;  // "WAV", "AIFF" or "FLAC"
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  uint64_t frames = 0;  // as the file's header says
};

// The file libsndfile reads a SoundFile through, and the system's error
// when a seek in it failed: libsndfile does not always heed one and reads on
// from where the file stands, which gives another sound.
struct SoundSource {
  std::FILE* file = nullptr;
  int seekError = 0;  // none while 0
};

class SoundFile {
 public:
  SoundFile() = default;
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Opens the sound in `file`, which stays the caller's and must outlive
  // this. False, with `error` saying why, when it is no sound file of a kind
  // pack reads.
  bool open(std::FILE* file, std::string* error);

  const SoundFormat& format() const { return format_; }

  // After open() failed: whether the file is a sound file of a kind pack
  // reads that it cannot take (too many channels, a read that failed), so
  // that the error says more than that it is no sound file.
  bool unreadable() const { return unreadable_; }

  // Reads up to `frames` frames into `samples` (frames times channels
  // floats). The frames read, 0 at the end; -1, with `error`, when the file
  // cannot be read on.
  long read(float* samples, size_t frames, std::string* error);

 private:
  SoundSource source_;
  void* sound_ = nullptr;  // libsndfile's SNDFILE
  SoundFormat format_;
  bool unreadable_ = false;
};

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_SOUND_FILE_H_
