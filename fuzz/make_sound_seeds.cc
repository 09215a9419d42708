// Writes the sound fuzzer's seed corpus into the folder named by its
// argument: tiny sound files, written by libsndfile, of the containers,
// sample formats, rates and channel counts pack reads, so that the fuzzer
// starts from headers libsndfile takes and reaches every path of the
// resampling and encoding: shorter than a stream needs to bind, and longer
// than the frames the encoder holds back, at rates above and below the
// reference's, and from mono to 7.1 (whose channels pack reorders).

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Seed {
  const char* name;
  int format;  // libsndfile's container and sample format
  int sampleRate;
  int channels;
  int frames;
  bool silent = false;  // silence, which FLAC holds in a few bytes however long
};

constexpr int kWav = SF_FORMAT_WAV;
constexpr int kAiff = SF_FORMAT_AIFF;
constexpr int kFlac = SF_FORMAT_FLAC;

const Seed kSeeds[] = {
    {"u8_8k_mono.wav", kWav | SF_FORMAT_PCM_U8, 8000, 1, 400},
    {"16_44k_stereo.wav", kWav | SF_FORMAT_PCM_16, 44100, 2, 600},
    {"24_48k_mono.wav", kWav | SF_FORMAT_PCM_24, 48000, 1, 500},
    {"32_22k_mono.wav", kWav | SF_FORMAT_PCM_32, 22050, 1, 300},
    {"float_96k_stereo.wav", kWav | SF_FORMAT_FLOAT, 96000, 2, 400},
    {"double_16k_mono.wav", kWav | SF_FORMAT_DOUBLE, 16000, 1, 200},
    {"ima_adpcm_11k_mono.wav", kWav | SF_FORMAT_IMA_ADPCM, 11025, 1, 1010},
    {"ms_adpcm_8k_stereo.wav", kWav | SF_FORMAT_MS_ADPCM, 8000, 2, 500},
    {"gsm_8k_mono.wav", kWav | SF_FORMAT_GSM610, 8000, 1, 320},
    {"ulaw_8k_mono.wav", kWav | SF_FORMAT_ULAW, 8000, 1, 300},
    {"empty_44k_mono.wav", kWav | SF_FORMAT_PCM_16, 44100, 1, 0},
    // Long enough at the reference's rates for the encoder to start before
    // the end: 8-bit mono at 8 kHz is the fewest bytes a second.
    {"u8_8k_mono_long.wav", kWav | SF_FORMAT_PCM_U8, 8000, 1, 12000},
    {"16_48k_3ch.wavex", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 48000, 3, 100},
    {"16_32k_5_1.wavex", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 32000, 6, 100},
    {"float_48k_7_1.wavex", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 48000, 8, 60},
    {"16_24k_mono.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 24000, 1, 300},
    {"16_22k_mono.aiff", kAiff | SF_FORMAT_PCM_16, 22050, 1, 400},
    {"s8_11k_stereo.aiff", kAiff | SF_FORMAT_PCM_S8, 11025, 2, 300},
    {"float_44k_mono.aifc", kAiff | SF_FORMAT_FLOAT, 44100, 1, 300},
    {"16_44k_stereo.flac", kFlac | SF_FORMAT_PCM_16, 44100, 2, 600},
    {"24_96k_mono.flac", kFlac | SF_FORMAT_PCM_24, 96000, 1, 500},
    {"8_8k_4ch.flac", kFlac | SF_FORMAT_PCM_S8, 8000, 4, 300},
    {"16_48k_mono_silent_long.flac", kFlac | SF_FORMAT_PCM_16, 48000, 1, 4 * 48000, true},
};

// A tone that rises through the sound, a little different in each channel.
std::vector<float> samplesOf(const Seed& seed) {
  std::vector<float> samples(static_cast<size_t>(seed.frames) * seed.channels, 0.0f);
  if (seed.silent) return samples;
  for (int f = 0; f < seed.frames; ++f) {
    const double t = static_cast<double>(f) / seed.sampleRate;
    for (int c = 0; c < seed.channels; ++c) {
      const double hertz = 220.0 * (1 + c) + 2000.0 * f / (seed.frames + 1);
      samples[static_cast<size_t>(f) * seed.channels + c] =
          static_cast<float>(0.5 * std::sin(2 * M_PI * hertz * t));
    }
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 1;
  }
  for (const Seed& seed : kSeeds) {
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    SF_INFO info{};
    info.samplerate = seed.sampleRate;
    info.channels = seed.channels;
    info.format = seed.format;
    SNDFILE* sound = sf_open(path.c_str(), SFM_WRITE, &info);
    if (sound == nullptr) {
      std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), sf_strerror(nullptr));
      return 1;
    }
    const std::vector<float> samples = samplesOf(seed);
    const bool written = sf_writef_float(sound, samples.data(), seed.frames) == seed.frames;
    if (sf_close(sound) != 0 || !written) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
