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

#include <algorithm>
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

// The mean square of each of `channels` of the 16-bit little-endian
// samples `pcm`.
std::vector<double> channelEnergies(const std::string& pcm, uint32_t channels) {
  std::vector<double> energies(channels, 0.0);
  const auto* samples = reinterpret_cast<const uint8_t*>(pcm.data());
  const size_t frames = pcm.size() / (2 * channels);
  for (size_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < channels; ++c) {
      const auto sample = static_cast<int16_t>(decodeFixed16(samples + 2 * (f * channels + c)));
      energies[c] += static_cast<double>(sample) * sample / static_cast<double>(frames);
    }
  }
  return energies;
}

class PackSoundTest : public FolderTest {
 public:
  PackSoundTest() : FolderTest("pack-sound") {}

  // Makes `name` with sox: `seconds` of a tone at `rate` Hz, `channels`,
  // with sox's `format` options (such as -b 24 -e signed-integer; 16-bit
  // when none).
  void makeSound(const std::string& name, double seconds, uint32_t rate, uint32_t channels,
                 const std::vector<std::string>& format = {"-b", "16"}) {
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

// Sounds too short for a stream of 13 packets at their slot's frame sizes
// still bind: into Opus with smaller frames or silence the pre-skip drops,
// the length exact; into Vorbis padded after the sound, the last granule
// position trimming what it can, and pack says how much it padded.
TEST_F(PackSoundTest, ShortSoundsBind) {
  std::vector<std::string> outputs;
  ASSERT_NO_FATAL_FAILURE(prepareReference(&outputs));
  for (const double seconds : {0.001, 0.08, 0.3}) {
    SCOPED_TRACE(std::to_string(seconds) + " s");
    ASSERT_NO_FATAL_FAILURE(makeSound("short.wav", seconds, 44100, 1));
    const uint64_t frames = framesOf(seconds, 44100);
    const Decoded opus = replace(kOpusSlot, "short.wav");
    EXPECT_EQ(opus, (Decoded{48000, 1, (frames * 48000 * 2 + 44100) / 88200}));

    const ProcessResult result =
        pack({"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "--json", "--replace",
              std::to_string(kVorbisSlot) + "=short.wav"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const Decoded vorbis = decode(extract("out.mediastream_s").at(kVorbisSlot));
    const uint64_t exact = (frames * 22050 * 2 + 44100) / 88200;
    EXPECT_EQ(vorbis.rate, 22050u);
    EXPECT_GE(vorbis.frames, exact);
    // Padded exactly as much as pack says.
    const std::string padded = "\"paddedSeconds\": ";
    const size_t at = result.standardOutput.find(padded);
    ASSERT_NE(at, std::string::npos) << result.standardOutput;
    const double said = std::stod(result.standardOutput.substr(at + padded.size()));
    EXPECT_NEAR(said, static_cast<double>(vorbis.frames - exact) / 22050, 1e-5);
    if (seconds >= 0.3) {
      EXPECT_EQ(vorbis.frames, exact) << "long enough to need no padding";
    }
  }
}

// An Ogg stream of another codec, rate or channel count than its slot's is
// refused with one line naming both, nothing written; --convert encodes it
// to fit (its length kept), --as-is packs it as it is. One that fits is
// packed as it is, --convert or not: no second generation of loss.
TEST_F(PackSoundTest, AnotherFormatIsRefusedUnlessConvertedOrKept) {
  std::vector<std::string> outputs;
  ASSERT_NO_FATAL_FAILURE(prepareReference(&outputs));
  ASSERT_NO_FATAL_FAILURE(makeSound("stereo.wav", 0.5, 44100, 2));
  ASSERT_EQ(runJudge("oggenc", "vorbis-tools", {"-Q", "-o", "stereo.ogg", "stereo.wav"}).exitStatus,
            0);
  const std::vector<std::string> before = names();
  const ProcessResult refused =
      pack({"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "--replace", "0=stereo.ogg"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.standardError,
            "marrowgate-pack: stereo.ogg is Vorbis 44,100 Hz stereo; output 0 is Vorbis 22,050 Hz "
            "mono, and a game may not play it: --convert encodes it to fit, --as-is keeps it as "
            "it is\n");
  EXPECT_EQ(names(), before) << "nothing written";

  EXPECT_EQ(replace(kVorbisSlot, "stereo.ogg", {"--convert"}),
            (Decoded{22050, 1, framesOf(0.5, 22050)}));
  EXPECT_EQ(replace(kOpusSlot, "stereo.ogg", {"--convert"}),
            (Decoded{48000, 1, framesOf(0.5, 48000)}));
  EXPECT_EQ(replace(kVorbisSlot, "stereo.ogg", {"--as-is"}),
            (Decoded{44100, 2, framesOf(0.5, 44100)}));

  // The slot's own stream given back, --convert or not: the reference whole.
  const std::string opus = outputs[kOpusSlot];
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--convert"}}) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"--like", "ref.mediastream_s", "-o", "same.mediastream_s",
                                       "--replace", std::to_string(kOpusSlot) + "=" + opus});
    const ProcessResult same = pack(arguments);
    EXPECT_EQ(same.exitStatus, 0) << same.standardError;
    EXPECT_TRUE(readFile(path("same.mediastream_s")) == readFile(path("ref.mediastream_s")));
  }
  ASSERT_EQ(
      runJudge("opusenc", "opus-tools", {"--quiet", "--downmix-mono", "stereo.wav", "mono.opus"})
          .exitStatus,
      0);
  const ProcessResult fits =
      pack({"--like", "ref.mediastream_s", "-o", "fits.mediastream_s", "--convert", "--replace",
            std::to_string(kOpusSlot) + "=mono.opus"});
  EXPECT_EQ(fits.exitStatus, 0) << fits.standardError;
  EXPECT_NE(fits.standardOutput.find("output 1: mono.opus, as it is"), std::string::npos)
      << fits.standardOutput;
}

// Without --like a sound keeps its own rate and channels, in the codec
// --codec names (Vorbis unless told), its length exact; each stream packed
// gets its line, and -q silences them.
TEST_F(PackSoundTest, PlainPackKeepsTheSoundsOwnFormat) {
  ASSERT_NO_FATAL_FAILURE(makeSound("a.wav", 0.6, 44100, 2));
  ASSERT_NO_FATAL_FAILURE(makeSound("b.flac", 0.4, 16000, 1));
  for (const char* codec : {"vorbis", "opus"}) {
    SCOPED_TRACE(codec);
    const ProcessResult result =
        pack({"--codec", codec, "-o", "out.mediastream_s", "a.wav", "b.flac"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput,
              "output 0: a.wav, converted from WAV 44,100 Hz stereo, 0.600 s\n"
              "output 1: b.flac, converted from FLAC 16,000 Hz mono, 0.400 s\n"
              "Wrote out.mediastream_s: 2 streams\n");
    const std::vector<std::string> outputs = extract("out.mediastream_s");
    ASSERT_EQ(outputs.size(), 2u);
    const bool opus = std::string(codec) == "opus";
    EXPECT_EQ(decode(outputs[0]),
              (Decoded{opus ? 48000u : 44100u, 2, framesOf(0.6, opus ? 48000 : 44100)}));
    EXPECT_EQ(decode(outputs[1]),
              (Decoded{opus ? 48000u : 16000u, 1, framesOf(0.4, opus ? 48000 : 16000)}));
  }
  const ProcessResult quiet = pack({"-q", "-o", "quiet.mediastream_s", "a.wav"});
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.standardOutput, "");
  // A sound file pack reads that it cannot take says why, not that it is
  // no sound file.
  ASSERT_NO_FATAL_FAILURE(makeSound("nine.wav", 0.2, 8000, 9));
  const ProcessResult nine = pack({"-o", "x.mediastream_s", "nine.wav"});
  EXPECT_EQ(nine.exitStatus, 1);
  EXPECT_EQ(nine.standardError,
            "marrowgate-pack: nine.wav: a WAV file of 9 channels; pack encodes 1 to 8\n");
  const ProcessResult wrong = pack({"--codec", "flac", "-o", "x.mediastream_s", "a.wav"});
  EXPECT_EQ(wrong.exitStatus, 1);
  EXPECT_EQ(wrong.standardError, "marrowgate-pack: --codec flac: pack encodes vorbis or opus\n");
}

// The workbench: a bank extracted into a folder packs back from it byte for
// byte, its files in a shell's order (_0, _1, _10, _11, _2, ...); names that
// disagree with the streams' count or give a number twice are refused with
// one line; and with two sounds edited in the folder (one exported as WAV
// beside its .ogg), only those two streams change.
TEST_F(PackSoundTest, NamesPlaceTheInputsAndAFolderIsTheWorkbench) {
  std::vector<std::string> arguments{"-q", "-o", "bank.mediastream_s"};
  for (size_t i = 0; i < 12; ++i) {
    const std::string name = "sound" + std::to_string(i) + ".wav";
    ASSERT_NO_FATAL_FAILURE(makeSound(name, 0.3 + 0.05 * i, 22050, 1));
    arguments.push_back(name);
  }
  ASSERT_EQ(pack(arguments).exitStatus, 0);
  // Extracted into a folder of its own, the container beside its outputs.
  fs::create_directory(path("bank"));
  fs::copy_file(path("bank.mediastream_s"), path("bank/bank.mediastream_s"));
  ASSERT_EQ(extract("bank/bank.mediastream_s").size(), 12u);
  std::vector<std::string> globbed;
  for (const char* n : {"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"}) {
    globbed.push_back("bank/bank.mediastream_s_" + std::string(n) + ".ogg");
  }
  std::vector<std::string> like{"-q", "--like", "bank.mediastream_s", "-o", "again.mediastream_s"};
  like.insert(like.end(), globbed.begin(), globbed.end());
  ASSERT_EQ(pack(like).exitStatus, 0);
  EXPECT_TRUE(readFile(path("again.mediastream_s")) == readFile(path("bank.mediastream_s")));

  std::vector<std::string> twice = like;
  twice.back() = "bank/bank.mediastream_s_8.ogg";  // 9 given as 8
  const ProcessResult refused = pack(twice);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.standardError,
            "marrowgate-pack: bank/bank.mediastream_s_8.ogg and bank/bank.mediastream_s_8.ogg "
            "both give output 8\n");

  ASSERT_NO_FATAL_FAILURE(makeSound("bank/bank.mediastream_s_2.wav", 1.0, 44100, 2));
  ASSERT_NO_FATAL_FAILURE(makeSound("edited.wav", 0.7, 8000, 1));
  ASSERT_EQ(
      runJudge("oggenc", "vorbis-tools",
               {"-Q", "--resample", "22050", "-o", "bank/bank.mediastream_s_5.ogg", "edited.wav"})
          .exitStatus,
      0);
  const ProcessResult edited =
      pack({"--like", "bank.mediastream_s", "-o", "edited.mediastream_s", "bank"});
  ASSERT_EQ(edited.exitStatus, 0) << edited.standardError;
  EXPECT_TRUE(edited.standardOutput.ends_with(
      "bank/bank.mediastream_s_2.ogg left out: an edited sound of its number stands beside it\n"
      "1 entry of bank named as no output of bank.mediastream_s left out\n"
      "Wrote edited.mediastream_s: 12 streams, 2 replaced, 10 kept as in bank.mediastream_s\n"))
      << edited.standardOutput;
  fs::create_directory(path("after"));
  fs::copy_file(path("edited.mediastream_s"), path("after/edited.mediastream_s"));
  ASSERT_EQ(extract("after/edited.mediastream_s").size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE("output " + std::to_string(i));
    const std::string before =
        readFile(path("bank/bank.mediastream_s_" + std::to_string(i) + ".ogg"));
    const std::string after =
        readFile(path("after/edited.mediastream_s_" + std::to_string(i) + ".ogg"));
    EXPECT_EQ(before == after, i != 2 && i != 5);
  }
  EXPECT_EQ(decode("after/edited.mediastream_s_2.ogg"), (Decoded{22050, 1, 22050}));
  // Of the slot's format already, so packed as it is.
  EXPECT_EQ(decode("after/edited.mediastream_s_5.ogg"), decode("bank/bank.mediastream_s_5.ogg"));
}

// Debian's freedesktop sound theme, which nobody here encoded, as a bank
// (one sound too short to bind as it stands, re-encoded with --convert):
// each sound replaced by a WAV of itself, as oggdec gives it back, comes
// back of its slot's format and exactly its length, the other streams byte
// for byte.
TEST_F(PackSoundTest, RealSoundsReplacedByAWavOfThemselves) {
  const fs::path theme = "/usr/share/sounds/freedesktop/stereo";
  std::vector<std::string> arguments{"-q", "--convert", "-o", "ref.mediastream_s"};
  std::vector<std::string> sounds;
  for (const fs::directory_entry& entry : fs::directory_iterator(theme)) {
    if (entry.path().extension() == ".oga") sounds.push_back(entry.path().string());
  }
  ASSERT_GE(sounds.size(), 10u) << "sound-theme-freedesktop is not installed (scripts/test "
                                   "installs it)";
  std::sort(sounds.begin(), sounds.end());
  arguments.insert(arguments.end(), sounds.begin(), sounds.end());
  const ProcessResult made = pack(arguments);
  ASSERT_EQ(made.exitStatus, 0) << made.standardError;
  const std::vector<std::string> outputs = extract("ref.mediastream_s");
  ASSERT_EQ(outputs.size(), sounds.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(sounds[i]);
    const std::string wav = "sound" + std::to_string(i) + ".wav";
    ASSERT_EQ(runJudge("oggdec", "vorbis-tools", {"--quiet", "-o", wav, outputs[i]}).exitStatus, 0);
    const Decoded original = wavFacts(readFile(path(wav)));
    const ProcessResult result =
        pack({"-q", "--like", "ref.mediastream_s", "-o", "out.mediastream_s", "--replace",
              std::to_string(i) + "=" + wav});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<std::string> replaced = extract("out.mediastream_s");
    ASSERT_EQ(replaced.size(), outputs.size());
    for (size_t k = 0; k < outputs.size(); ++k) {
      if (k == i) {
        EXPECT_EQ(decode(replaced[k]), original);
      } else {
        EXPECT_TRUE(readFile(path(replaced[k])) == readFile(path(outputs[k]))) << "output " << k;
      }
    }
  }
}

// Each channel of a sound of 3 to 8 channels comes back as the same
// channel: WAV orders them FL FR FC LFE ..., Vorbis and Opus FL FC FR ...,
// and the decoders put them back in WAV's order. A tone in one channel at a
// time, silence in the rest, comes back in that channel alone: for Opus
// the same channel of opusdec's WAV; for Vorbis, whose oggdec writes no
// WAV of 6 or 8 channels in WAV's order, the channel of its raw output, in
// Vorbis's order, that it gives for oggenc's own encoding of the sound.
TEST_F(PackSoundTest, ChannelsKeepTheirPlaces) {
  for (const uint32_t channels : {3u, 6u, 8u}) {
    for (uint32_t loud = 0; loud < channels; ++loud) {
      SCOPED_TRACE(std::to_string(channels) + " channels, channel " + std::to_string(loud));
      std::vector<std::string> format{"-b", "16"};
      ASSERT_NO_FATAL_FAILURE(makeSound("tone.wav", 0.5, 48000, 1, format));
      std::vector<std::string> remix{"tone.wav", "-c", std::to_string(channels), "one.wav",
                                     "remix"};
      for (uint32_t c = 0; c < channels; ++c) remix.push_back(c == loud ? "1" : "0");
      ASSERT_EQ(runJudge("sox", "sox", remix).exitStatus, 0);
      for (const char* codec : {"vorbis", "opus"}) {
        SCOPED_TRACE(codec);
        ASSERT_EQ(pack({"-q", "--codec", codec, "-o", "out.mediastream_s", "one.wav"}).exitStatus,
                  0);
        const std::vector<std::string> outputs = extract("out.mediastream_s");
        ASSERT_EQ(outputs.size(), 1u);
        uint32_t heard = loud;
        std::string pcm;
        if (std::string(codec) == "vorbis") {
          auto raw = [&](const std::string& ogg) {
            EXPECT_EQ(
                runJudge("oggdec", "vorbis-tools", {"-Q", "-R", "-o", "raw.pcm", ogg}).exitStatus,
                0);
            return readFile(path("raw.pcm"));
          };
          ASSERT_EQ(
              runJudge("oggenc", "vorbis-tools", {"-Q", "-o", "oggenc.ogg", "one.wav"}).exitStatus,
              0);
          const std::vector<double> energies = channelEnergies(raw("oggenc.ogg"), channels);
          heard = static_cast<uint32_t>(std::max_element(energies.begin(), energies.end()) -
                                        energies.begin());
          pcm = raw(outputs[0]);
        } else {
          ASSERT_EQ(decode(outputs[0]).channels, channels);
          const std::string wav = readFile(path("decoded.wav"));
          pcm = wav.substr(wav.find("data") + 8);
        }
        const std::vector<double> energies = channelEnergies(pcm, channels);
        for (uint32_t c = 0; c < channels; ++c) {
          if (c == heard) {
            EXPECT_GT(energies[c], 1e6) << "channel " << c;
          } else {
            EXPECT_LT(energies[c], energies[heard] / 100) << "channel " << c;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace marrowgate::test
