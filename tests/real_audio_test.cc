// Real Vorbis and Opus audio through the whole program, judged by Ogg tools
// the project did not write: oggz-validate, ogginfo, oggdec and opusdec.
//
// samples/make-sample made the bundled container with marrowgate-pack from two
// original encodings (oggenc's and opusenc's, kept in samples/encoded/), and
// kept what marrowgate gives back from it, the streams laid out one packet per
// page (samples/*.ogg). The tool must give back exactly those laid-out files,
// and they must decode to exactly the PCM of the original encodings: that
// proves the whole chain, from encoder through packer to the tool's output,
// lost nothing. Fresh encodings made at test time, at other settings and
// chained in one file, must do the same.
//
// scripts/test installs the judges. A judge that is missing fails the test
// that needs it rather than skipping it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/folder_test.h"
#include "support/ogg_check.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;

enum class Codec { kVorbis, kOpus };

// One original encoding of the samples folder and the stream marrowgate lays
// out from it.
struct SampleStream {
  const char* laidOut;
  const char* encoded;
  Codec codec;
};

const SampleStream kArpeggioVorbis{"arpeggio-vorbis.ogg", "encoded/arpeggio.ogg", Codec::kVorbis};
const SampleStream kArpeggioOpus{"arpeggio-opus.ogg", "encoded/arpeggio.opus", Codec::kOpus};
const SampleStream kMinorVorbis{"minor-arpeggio-vorbis.ogg", "encoded/minor-arpeggio.ogg",
                                Codec::kVorbis};

// A container and the streams it holds, in the order they begin.
struct Container {
  std::string name;
  std::vector<const SampleStream*> streams;
};

// The bundled sample, and a container of three streams that the tests pack
// themselves from the original encodings, in another order and with another
// id for each stream.
const Container kBundled{"arpeggio.mediastream_s", {&kArpeggioVorbis, &kArpeggioOpus}};
const Container kThreeStreams{"three.mediastream_s",
                              {&kMinorVorbis, &kArpeggioOpus, &kArpeggioVorbis}};

std::string sample(const std::string& name) { return std::string(MARROWGATE_SAMPLES) + "/" + name; }

// Each test runs in a fresh folder of its own; the samples are only read.
class RealAudioTest : public FolderTest {
 protected:
  RealAudioTest() : FolderTest("audio") {}

  // Packs the original encodings of `container`'s streams into it, records
  // interleaved as in the bundled sample.
  void pack(const Container& container) {
    std::vector<std::string> argv{MARROWGATE_PACKER, "--interleave", "-o", container.name};
    for (const SampleStream* stream : container.streams) argv.push_back(sample(stream->encoded));
    ProcessResult result = run(argv);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  }

  // Puts `container` in the folder, the bundled one copied and any other
  // packed, runs the tool on it, checks that every stream ends complete and
  // returns the outputs' paths.
  std::vector<std::string> extract(const Container& container) {
    if (container.name == kBundled.name) {
      fs::copy_file(sample(container.name), path(container.name));
    } else {
      pack(container);
    }
    ProcessResult result = run({MARROWGATE_BINARY, container.name});
    std::string expected = "Marrowgate 0.0\n\n";
    std::vector<std::string> outputs;
    for (size_t i = 0; i < container.streams.size(); ++i) {
      std::string output = outputPath(container.name, i);
      expected += "Writing Ogg to " + output + "\n";
      outputs.push_back(path(output));
    }
    EXPECT_EQ(result.standardOutput, expected + "Done!\n");
    EXPECT_EQ(result.exitStatus, 0);
    return outputs;
  }

  // Decodes `ogg` with the codec's reference decoder; the raw PCM bytes.
  std::string decode(const std::string& ogg, Codec codec) {
    const std::string pcm = path("decoded.pcm");
    fs::remove(pcm);
    ProcessResult result =
        codec == Codec::kVorbis
            ? runJudge("oggdec", "vorbis-tools", {"--quiet", "--raw", "-o", pcm, ogg})
            // Floating-point output at the coded rate: no resampling, no dither.
            : runJudge("opusdec", "opus-tools",
                       {"--quiet", "--rate", "48000", "--float", ogg, pcm});
    EXPECT_EQ(result.exitStatus, 0) << ogg << ": " << result.standardError;
    return readFile(pcm);
  }
};

TEST_F(RealAudioTest, BundledSampleGivesBackItsLaidOutStreams) {
  std::vector<std::string> outputs = extract(kBundled);
  ASSERT_EQ(outputs.size(), 2u);
  for (size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(outputs[i]);
    std::string expected = readFile(sample(kBundled.streams[i]->laidOut));
    ASSERT_GT(expected.size(), 10000u);
    EXPECT_TRUE(readFile(outputs[i]) == expected);
  }
}

TEST_F(RealAudioTest, PackerRemakesTheBundledSample) {
  Container remade = kBundled;
  remade.name = "remade.mediastream_s";
  pack(remade);
  EXPECT_TRUE(readFile(path(remade.name)) == readFile(sample(kBundled.name)));
}

// Two Vorbis streams and one Opus stream of different lengths, packed at test
// time, come back laid out exactly as from the bundled sample.
TEST_F(RealAudioTest, PackerRoundTripOnThreeStreams) {
  std::vector<std::string> outputs = extract(kThreeStreams);

  // The container holds the first 13 pages of each stream in one run, then
  // the rest round robin, so the tool sees its streams interleaved.
  std::vector<size_t> pageCounts;
  for (const SampleStream* stream : kThreeStreams.streams) {
    ParsedOgg parsed = parseOgg(readFile(sample(stream->laidOut)));
    ASSERT_TRUE(parsed.ok) << stream->laidOut << ": " << parsed.error;
    pageCounts.push_back(parsed.pages.size());
  }
  constexpr size_t kBindingRun = 13;
  std::vector<uint16_t> expectedIds;
  for (size_t stream = 0; stream < pageCounts.size(); ++stream) {
    expectedIds.insert(expectedIds.end(), kBindingRun, static_cast<uint16_t>(0x10 * (stream + 1)));
  }
  for (size_t page = kBindingRun; page < *std::max_element(pageCounts.begin(), pageCounts.end());
       ++page) {
    for (size_t stream = 0; stream < pageCounts.size(); ++stream) {
      if (page < pageCounts[stream])
        expectedIds.push_back(static_cast<uint16_t>(0x10 * (stream + 1)));
    }
  }
  const std::string container = readFile(path(kThreeStreams.name));
  std::vector<uint16_t> ids;
  for (size_t at = 0; at + 32 <= container.size();) {
    auto byte = [&](size_t i) {
      return static_cast<uint32_t>(static_cast<unsigned char>(container[at + i]));
    };
    ids.push_back(static_cast<uint16_t>(byte(2) | byte(3) << 8));
    at += 32 + (byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24);
  }
  EXPECT_EQ(ids, expectedIds);

  ASSERT_EQ(outputs.size(), 3u);
  for (size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(outputs[i]);
    EXPECT_TRUE(readFile(outputs[i]) == readFile(sample(kThreeStreams.streams[i]->laidOut)));
  }
}

TEST_F(RealAudioTest, OggToolsAcceptEveryOutput) {
  for (const Container& container : {kBundled, kThreeStreams}) {
    std::vector<std::string> outputs = extract(container);
    for (size_t i = 0; i < outputs.size(); ++i) {
      SCOPED_TRACE(outputs[i]);
      ProcessResult validate = runJudge("oggz-validate", "oggz-tools", {outputs[i]});
      EXPECT_EQ(validate.exitStatus, 0) << validate.standardOutput << validate.standardError;
      EXPECT_EQ(validate.standardOutput + validate.standardError, "");

      ProcessResult info = runJudge("ogginfo", "vorbis-tools", {outputs[i]});
      const std::string report = info.standardOutput + info.standardError;
      EXPECT_EQ(info.exitStatus, 0) << report;
      EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
      EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
      const char* type =
          container.streams[i]->codec == Codec::kVorbis ? "type vorbis" : "type Opus";
      EXPECT_NE(report.find(std::string("serial: 00000001): ") + type), std::string::npos)
          << report;
      EXPECT_NE(report.find("Logical stream 1 ended"), std::string::npos) << report;
    }
    startAfresh();
  }
}

TEST_F(RealAudioTest, OutputsDecodeToThePcmOfTheOriginalEncoding) {
  for (const Container& container : {kBundled, kThreeStreams}) {
    std::vector<std::string> outputs = extract(container);
    for (size_t i = 0; i < outputs.size(); ++i) {
      const SampleStream& stream = *container.streams[i];
      SCOPED_TRACE(outputs[i] + " against " + stream.encoded);
      std::string fromOutput = decode(outputs[i], stream.codec);
      std::string fromOriginal = decode(sample(stream.encoded), stream.codec);
      // At least two seconds of audio, 16-bit or float samples.
      ASSERT_GT(fromOriginal.size(), 2u * 16000 * 2);
      EXPECT_EQ(fromOutput.size(), fromOriginal.size());
      EXPECT_TRUE(fromOutput == fromOriginal);
    }
    startAfresh();
  }
}

// Fresh encodings, made at test time from the PCM oggdec decodes from the
// bundled Vorbis encoding, with the encoders' own paging (many packets per
// page): Vorbis at two qualities, Opus, and one file holding two logical
// streams, a chained file of the two encodings concatenated. Packed and
// extracted, every stream must pass the Ogg tools and decode to exactly the
// PCM of the file it came from.
TEST_F(RealAudioTest, FreshEncodingsComeBackAsTheSameSound) {
  const std::string wav = path("arpeggio.wav");
  ProcessResult decoded =
      runJudge("oggdec", "vorbis-tools", {"--quiet", "-o", wav, sample(kArpeggioVorbis.encoded)});
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.standardError;

  struct Encoding {
    const char* name;
    const char* program;
    const char* package;
    std::vector<std::string> arguments;  // "WAV" and "OUT" stand for the files
    Codec codec;
  } encodings[] = {
      {"low.ogg",
       "oggenc",
       "vorbis-tools",
       {"--quiet", "-q", "0", "--serial", "21", "-o", "OUT", "WAV"},
       Codec::kVorbis},
      {"high.ogg",
       "oggenc",
       "vorbis-tools",
       {"--quiet", "-q", "8", "--serial", "22", "-o", "OUT", "WAV"},
       Codec::kVorbis},
      {"speech.opus",
       "opusenc",
       "opus-tools",
       {"--quiet", "--bitrate", "24", "--framesize", "40", "--serial", "23", "WAV", "OUT"},
       Codec::kOpus},
  };
  for (const Encoding& encoding : encodings) {
    std::vector<std::string> arguments = encoding.arguments;
    for (std::string& argument : arguments) {
      if (argument == "WAV") argument = wav;
      if (argument == "OUT") argument = path(encoding.name);
    }
    ProcessResult encoded = runJudge(encoding.program, encoding.package, arguments);
    ASSERT_EQ(encoded.exitStatus, 0) << encoding.name << ": " << encoded.standardError;
  }
  // Serial numbers 22 and 23: the two streams of the chain differ, as they must.
  writeFile(path("chained.ogg"), readFile(path("high.ogg")) + readFile(path("speech.opus")));

  // What each stream of the container came from, in order.
  const std::vector<const Encoding*> sources{&encodings[0], &encodings[1], &encodings[2],
                                             &encodings[1], &encodings[2]};
  ProcessResult packed = run({MARROWGATE_PACKER, "-o", "fresh.mediastream_s", "low.ogg", "high.ogg",
                              "speech.opus", "chained.ogg"});
  ASSERT_EQ(packed.exitStatus, 0) << packed.standardError;
  ProcessResult extracted = run({MARROWGATE_BINARY, "fresh.mediastream_s"});
  ASSERT_EQ(extracted.exitStatus, 0) << extracted.standardOutput;

  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string output = path(outputPath("fresh.mediastream_s", i));
    SCOPED_TRACE(output + " from " + sources[i]->name);
    ProcessResult validate = runJudge("oggz-validate", "oggz-tools", {output});
    EXPECT_EQ(validate.exitStatus, 0) << validate.standardOutput << validate.standardError;
    ProcessResult info = runJudge("ogginfo", "vorbis-tools", {output});
    const std::string report = info.standardOutput + info.standardError;
    EXPECT_EQ(info.exitStatus, 0) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;

    const std::string fromOutput = decode(output, sources[i]->codec);
    const std::string fromSource = decode(path(sources[i]->name), sources[i]->codec);
    ASSERT_GT(fromSource.size(), 2u * 16000 * 2);
    EXPECT_EQ(fromOutput.size(), fromSource.size());
    EXPECT_TRUE(fromOutput == fromSource);
  }
}

// `seconds` of a plucked tone, decaying, as 16-bit little-endian PCM.
std::string pluck(double seconds, int rate, int channels) {
  const int frames = static_cast<int>(seconds * rate);
  std::string pcm;
  for (int frame = 0; frame < frames; ++frame) {
    const double t = static_cast<double>(frame) / rate;
    for (int channel = 0; channel < channels; ++channel) {
      const double value = 0.5 * std::exp(-6 * t) * std::sin(2 * M_PI * (262 + 50 * channel) * t);
      const auto sample = static_cast<int16_t>(value * 32767);
      pcm.push_back(static_cast<char>(sample & 0xFF));
      pcm.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
  }
  return pcm;
}

// The sounds of a bank of short effects, most of them all on one Ogg page
// that is also their last, its granule position trimming their end: every Opus frame size, Vorbis
// at its lowest and a middle quality, at several lengths, rates and channel counts. Packed one
// after another and interleaved, each comes back as the same sound.
TEST_F(RealAudioTest, ShortSoundsComeBackAsTheSameSound) {
  struct Sound {
    std::string name;
    Codec codec;
  };
  std::vector<Sound> sounds;
  for (const char* frame : {"2.5", "5", "10", "20", "40", "60"}) {
    for (double seconds : {0.2, 0.5, 0.9}) {
      // A container stream needs 13 packets, 11 of them audio.
      if (seconds * 1000 / std::atof(frame) < 12) continue;
      for (int channels : {1, 2}) {
        const std::string name = "opus-" + std::string(frame) + "ms-" +
                                 std::to_string(static_cast<int>(seconds * 1000)) + "ms-" +
                                 std::to_string(channels) + "ch.opus";
        writeFile(path("sound.raw"), pluck(seconds, 48000, channels));
        const ProcessResult encoded =
            runJudge("opusenc", "opus-tools",
                     {"--quiet", "--raw", "--raw-rate", "48000", "--raw-chan",
                      std::to_string(channels), "--framesize", frame, "--serial",
                      std::to_string(sounds.size() + 1), path("sound.raw"), path(name)});
        ASSERT_EQ(encoded.exitStatus, 0) << name << ": " << encoded.standardError;
        sounds.push_back({name, Codec::kOpus});
      }
    }
  }
  for (const char* quality : {"-1", "3"}) {
    for (double seconds : {0.4, 0.6}) {
      for (int rate : {22050, 44100, 48000}) {
        const int channels = rate == 44100 ? 1 : 2;
        const std::string name = "vorbis-q" + std::string(quality) + "-" +
                                 std::to_string(static_cast<int>(seconds * 1000)) + "ms-" +
                                 std::to_string(rate) + ".ogg";
        writeFile(path("sound.raw"), pluck(seconds, rate, channels));
        const ProcessResult encoded =
            runJudge("oggenc", "vorbis-tools",
                     {"--quiet", "-r", "-B", "16", "-C", std::to_string(channels), "-R",
                      std::to_string(rate), "-q", quality, "--serial",
                      std::to_string(sounds.size() + 1), "-o", path(name), path("sound.raw")});
        ASSERT_EQ(encoded.exitStatus, 0) << name << ": " << encoded.standardError;
        sounds.push_back({name, Codec::kVorbis});
      }
    }
  }

  for (const std::string layout : {"", "--interleave"}) {
    SCOPED_TRACE(layout.empty() ? "one after another" : "interleaved");
    std::vector<std::string> argv{MARROWGATE_PACKER, "-o", "bank.mediastream_s"};
    if (!layout.empty()) argv.push_back(layout);
    for (const Sound& sound : sounds) argv.push_back(sound.name);
    const ProcessResult packed = run(argv);
    ASSERT_EQ(packed.exitStatus, 0) << packed.standardError;
    const ProcessResult extracted = run({MARROWGATE_BINARY, "bank.mediastream_s"});
    ASSERT_TRUE(extracted.standardOutput.ends_with("Done!\n")) << extracted.standardOutput;
    for (size_t i = 0; i < sounds.size(); ++i) {
      SCOPED_TRACE(sounds[i].name);
      const std::string output = path(outputPath("bank.mediastream_s", i));
      const std::string fromOutput = decode(output, sounds[i].codec);
      const std::string fromSource = decode(path(sounds[i].name), sounds[i].codec);
      ASSERT_FALSE(fromSource.empty());
      EXPECT_EQ(fromOutput.size(), fromSource.size());
      EXPECT_TRUE(fromOutput == fromSource);
    }
  }
}

// A Vorbis stream starting at 0 moves one sample later by default, so that no
// audio page has granule position 0; --keep-granules keeps the encoder's
// positions. Either way it decodes to the same PCM. Opus never moves.
TEST_F(RealAudioTest, VorbisStartsOneSampleLaterUnlessGranulesAreKept) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "--keep-granules" : "default");
    std::vector<std::string> argv{MARROWGATE_PACKER, "-o", "c.mediastream_s",
                                  sample(kArpeggioVorbis.encoded), sample(kArpeggioOpus.encoded)};
    if (keep) argv.insert(argv.begin() + 1, "--keep-granules");
    ProcessResult packed = run(argv);
    ASSERT_EQ(packed.exitStatus, 0) << packed.standardError;
    ASSERT_EQ(run({MARROWGATE_BINARY, "c.mediastream_s"}).exitStatus, 0);

    const ParsedOgg vorbis = parseOgg(readFile(path(outputPath("c.mediastream_s", 0))));
    const ParsedOgg opus = parseOgg(readFile(path(outputPath("c.mediastream_s", 1))));
    const ParsedOgg laidOutOpus = parseOgg(readFile(sample(kArpeggioOpus.laidOut)));
    ASSERT_TRUE(vorbis.ok && opus.ok && laidOutOpus.ok);
    ASSERT_GT(vorbis.pages.size(), 4u);
    EXPECT_EQ(vorbis.pages[2].granulePosition, 0);             // the last header
    EXPECT_EQ(vorbis.pages[3].granulePosition, keep ? 0 : 1);  // the first audio packet
    for (size_t i = 0; i < opus.pages.size() && i < laidOutOpus.pages.size(); ++i) {
      EXPECT_EQ(opus.pages[i].granulePosition, laidOutOpus.pages[i].granulePosition) << i;
    }
    EXPECT_TRUE(decode(path(outputPath("c.mediastream_s", 0)), Codec::kVorbis) ==
                decode(sample(kArpeggioVorbis.encoded), Codec::kVorbis));
    startAfresh();
  }
}

}  // namespace
}  // namespace marrowgate::test
