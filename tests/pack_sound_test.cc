// marrowgate-pack given sounds rather than streams to pack as they stand:
// WAV, AIFF and FLAC files encoded into the codec, rate and channels of the
// slot they replace (or their own, without --like), short sounds fitted so
// that they bind, and Ogg streams of another format refused unless
// --convert or --as-is says what to do with them.
//
// A sound is judged by what the reference decoders give back (oggdec,
// opusdec at 48 kHz): its rate, channels and exact length; and the
// container by marrowgate extracting it whole, every stream not replaced
// byte for byte as before. sox makes the sounds (scripts/test installs it).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/output_path.h"
#include "support/process.h"
#include "util/coding.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;

std::string sample(const std::string& name) { return std::string(MARROWGATE_SAMPLES) + "/" + name; }

// The bundled sample's streams: a Vorbis one at 22,050 Hz and an Opus one
// (from 22,050 Hz), both mono.
constexpr size_t kVorbisSlot = 0;
constexpr size_t kOpusSlot = 1;

// What a decoder gave back.
struct Decoded {
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint64_t frames = 0;
  bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decoded& decoded) {
  return out << decoded.rate << " Hz, " << decoded.channels << " channels, " << decoded.frames
             << " frames";
}

// The format and length of the 16-bit WAV file `wav`, as the decoders write
// one: the chunks after "WAVE" walked to "fmt " and "data".
Decoded wavFacts(const std::string& wav) {
  Decoded facts;
  const auto* bytes = reinterpret_cast<const uint8_t*>(wav.data());
  uint32_t bytesPerFrame = 0;
  for (size_t at = 12; at + 8 <= wav.size();) {
    const std::string id = wav.substr(at, 4);
    const uint32_t size = decodeFixed32(bytes + at + 4);
    if (id == "fmt " && at + 24 <= wav.size()) {
      facts.channels = decodeFixed16(bytes + at + 10);
      facts.rate = decodeFixed32(bytes + at + 12);
      bytesPerFrame = decodeFixed16(bytes + at + 20);
    } else if (id == "data" && bytesPerFrame != 0) {
      // A decoder writing to a pipe leaves the size unset.
      const uint64_t length = std::min<uint64_t>(size, wav.size() - at - 8);
      facts.frames = length / bytesPerFrame;
      break;
    }
    at += 8 + size + (size & 1);
  }
  return facts;
}

class PackSoundTest : public FolderTest {
 public:
  PackSoundTest() : FolderTest("pack-sound") {}

  // Makes `name` with sox: `seconds` of a tone at `rate` Hz, `channels`,
  // with sox's `format` options (such as -b 24 -e signed-integer).
  void makeSound(const std::string& name, double seconds, uint32_t rate, uint32_t channels,
                 const std::vector<std::string>& format = {}) {
    std::vector<std::string> arguments{"-n", "-r", std::to_string(rate), "-c",
                                       std::to_string(channels)};
    arguments.insert(arguments.end(), format.begin(), format.end());
    arguments.insert(arguments.end(),
                     {name, "synth", std::to_string(seconds), "sine", "300-900", "gain", "-3"});
    const ProcessResult made = runJudge("sox", "sox", arguments);
    ASSERT_EQ(made.exitStatus, 0) << made.standardError;
  }

  // The frames of `seconds` at `rate`, as sox makes them.
  static uint64_t framesOf(double seconds, uint32_t rate) {
    return static_cast<uint64_t>(std::llround(seconds * rate));
  }

  // What the reference decoder gives back of the Ogg file `ogg`: Opus at
  // 48 kHz, where it is coded.
  Decoded decode(const std::string& ogg) {
    const std::string wav = path("decoded.wav");
    fs::remove(wav);
    const bool opus = readFile(path(ogg)).find("OpusHead") != std::string::npos;
    const ProcessResult result =
        opus ? runJudge("opusdec", "opus-tools", {"--quiet", "--rate", "48000", ogg, wav})
             : runJudge("oggdec", "vorbis-tools", {"--quiet", "-o", wav, ogg});
    EXPECT_EQ(result.exitStatus, 0) << ogg << ": " << result.standardError;
    return wavFacts(readFile(wav));
  }

  // The bundled sample as ref.mediastream_s, and its streams as marrowgate
  // gives them back, in `outputs`.
  void prepareReference(std::vector<std::string>* outputs) {
    fs::copy_file(sample("arpeggio.mediastream_s"), path("ref.mediastream_s"));
    *outputs = extract("ref.mediastream_s");
    ASSERT_EQ(outputs->size(), 2u);
  }

  // Runs marrowgate on `container`: the outputs it wrote, in order; none
  // unless it said "Done!".
  std::vector<std::string> extract(const std::string& container) {
    const ProcessResult result = run({MARROWGATE_BINARY, container});
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    std::vector<std::string> outputs;
    for (size_t i = 0; fs::exists(path(outputPath(container, i))); ++i) {
      outputs.push_back(outputPath(container, i));
    }
    return result.exitStatus == 0 ? outputs : std::vector<std::string>{};
  }

  ProcessResult pack(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), MARROWGATE_PACKER);
    return run(arguments);
  }

  // Replaces stream `slot` of ref.mediastream_s with `file` into
  // out.mediastream_s, with `options`; expects the container to extract
  // whole, the other stream as it was. What the new stream decodes to.
  Decoded replace(size_t slot, const std::string& file, std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--like", "ref.mediastream_s", "-o", "out.mediastream_s",
                                   "--replace", std::to_string(slot) + "=" + file});
    const ProcessResult result = pack(options);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    const std::vector<std::string> outputs = extract("out.mediastream_s");
    if (outputs.size() != 2) {
      ADD_FAILURE() << "out.mediastream_s does not extract into 2 streams";
      return {};
    }
    const size_t other = 1 - slot;
    EXPECT_TRUE(readFile(path(outputs[other])) ==
                readFile(path(outputPath("ref.mediastream_s", other))))
        << "the stream not replaced";
    return decode(outputs[slot]);
  }
};

// A sound of each sample format, rate and channel count pack reads, into
// the Vorbis slot and the Opus slot: the new stream is of the slot's format
// and as long as the sound exactly.
TEST_F(PackSoundTest, SoundOfEveryFormatFitsItsSlot) {
  const struct {
    const char* name;
    const char* file;
    uint32_t rate;
    uint32_t channels;
    std::vector<std::string> format;
  } sounds[] = {
      {"8-bit WAV", "u8.wav", 22050, 1, {"-b", "8", "-e", "unsigned-integer"}},
      {"16-bit WAV at 44.1 kHz", "s16.wav", 44100, 1, {"-b", "16"}},
      {"24-bit WAV, stereo, at 96 kHz", "s24.wav", 96000, 2, {"-b", "24"}},
      {"32-bit WAV at 8 kHz", "s32.wav", 8000, 1, {"-b", "32", "-e", "signed-integer"}},
      {"32-bit float WAV, stereo", "f32.wav", 48000, 2, {"-b", "32", "-e", "floating-point"}},
      {"WAVE_FORMAT_EXTENSIBLE, 6 channels", "ext.wav", 48000, 6, {"-b", "16"}},
      {"8 channels", "eight.wav", 32000, 8, {"-b", "16"}},
      {"AIFF", "sound.aiff", 44100, 2, {"-b", "16"}},
      {"FLAC", "sound.flac", 44100, 1, {"-b", "16"}},
  };
  constexpr double kSeconds = 0.75;
  std::vector<std::string> outputs;
  ASSERT_NO_FATAL_FAILURE(prepareReference(&outputs));
  const Decoded vorbisSlot = decode(outputs[kVorbisSlot]);
  const Decoded opusSlot = decode(outputs[kOpusSlot]);
  ASSERT_EQ(vorbisSlot.rate, 22050u);
  for (const auto& sound : sounds) {
    SCOPED_TRACE(sound.name);
    ASSERT_NO_FATAL_FAILURE(
        makeSound(sound.file, kSeconds, sound.rate, sound.channels, sound.format));
    const uint64_t frames = framesOf(kSeconds, sound.rate);
    for (const size_t slot : {kVorbisSlot, kOpusSlot}) {
      SCOPED_TRACE(slot == kVorbisSlot ? "into the Vorbis slot" : "into the Opus slot");
      const Decoded& wanted = slot == kVorbisSlot ? vorbisSlot : opusSlot;
      const Decoded decoded = replace(slot, sound.file);
      EXPECT_EQ(decoded, (Decoded{wanted.rate, wanted.channels,
                                  (frames * wanted.rate * 2 + sound.rate) / (2 * sound.rate)}));
    }
  }
}

}  // namespace
}  // namespace marrowgate::test
