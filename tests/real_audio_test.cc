// Real Vorbis and Opus audio through the whole program, judged by Ogg tools
// the project did not write: oggz-validate, ogginfo, oggdec and opusdec.
//
// samples/make-sample made the bundled container from two original encodings
// (oggenc's and opusenc's, kept in samples/encoded/) laid out one packet per
// page (samples/*.ogg). The tool must give back exactly those laid-out files,
// and they must decode to exactly the PCM of the original encodings: that
// proves the whole chain, from encoder to the tool's output, lost nothing.
//
// scripts/test installs the judges. A judge that is missing fails the test
// that needs it rather than skipping it.

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ogg_check.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;

enum class Codec { kVorbis, kOpus };

// One laid-out stream of the samples folder and the encoding it came from.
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
// themselves, in another order and with another id for each stream.
const Container kBundled{"arpeggio.mediastream_s", {&kArpeggioVorbis, &kArpeggioOpus}};
const Container kThreeStreams{"three.mediastream_s",
                              {&kMinorVorbis, &kArpeggioOpus, &kArpeggioVorbis}};

std::string sample(const std::string& name) { return std::string(MARROWGATE_SAMPLES) + "/" + name; }

// The full path of `program` found on PATH, or "".
std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = folders.find(':', start);
    std::string candidate = folders.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

// An Ogg stream made with libogg: each packet given as its length and the
// granule position of its page, on a page of its own unless `shared` says it
// is laid on one page with the packet after it.
struct PacketSpec {
  size_t length;
  int64_t granule;
  bool shared = false;
};

std::string oggStream(const std::vector<PacketSpec>& packets) {
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  std::string bytes;
  auto takePages = [&] {
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) {
      bytes.append(reinterpret_cast<const char*>(page.header), page.header_len);
      bytes.append(reinterpret_cast<const char*>(page.body), page.body_len);
    }
  };
  for (size_t i = 0; i < packets.size(); ++i) {
    std::vector<unsigned char> data(packets[i].length, static_cast<unsigned char>(i * 31 + 7));
    ogg_packet packet{};
    packet.packet = data.data();
    packet.bytes = static_cast<long>(data.size());
    packet.b_o_s = i == 0;
    packet.e_o_s = i + 1 == packets.size();
    packet.granulepos = packets[i].granule;
    packet.packetno = static_cast<int64_t>(i);
    ogg_stream_packetin(&stream, &packet);
    if (!packets[i].shared) takePages();
  }
  ogg_stream_clear(&stream);
  return bytes;
}

// `count` pages of one small packet each, granule positions 960 apart.
std::vector<PacketSpec> plainPackets(size_t count) {
  std::vector<PacketSpec> packets;
  for (size_t i = 0; i < count; ++i) packets.push_back({40 + i, static_cast<int64_t>(i) * 960});
  return packets;
}

// plainPackets(20) changed by `change`, as an Ogg stream.
std::string changedStream(void (*change)(std::vector<PacketSpec>&)) {
  std::vector<PacketSpec> packets = plainPackets(20);
  change(packets);
  return oggStream(packets);
}

// Each test runs in a fresh folder of its own; the samples are only read.
class RealAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/marrowgate-audioXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory_ = name;
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  ProcessResult run(std::vector<std::string> argv) { return runProcess(argv, directory_.string()); }

  // Runs the outside program `program` from `package`; a missing one fails.
  ProcessResult runJudge(const std::string& program, const std::string& package,
                         std::vector<std::string> arguments) {
    std::string found = findOnPath(program);
    if (found.empty()) {
      ADD_FAILURE() << program << " is not installed (Debian package " << package
                    << "; scripts/test installs it)";
      return ProcessResult{};
    }
    arguments.insert(arguments.begin(), found);
    return run(arguments);
  }

  // Packs the laid-out files of `container`'s streams into it with the packer.
  void pack(const Container& container) {
    std::vector<std::string> argv{MARROWGATE_PACKER, container.name};
    for (const SampleStream* stream : container.streams) argv.push_back(sample(stream->laidOut));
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
      std::string output = container.name + "_" + std::to_string(i) + ".ogg";
      expected += "Writing Ogg to " + output + "\n";
      outputs.push_back(path(output));
    }
    EXPECT_EQ(result.standardOutput, expected + "Done!\n");
    EXPECT_EQ(result.exitStatus, 0);
    return outputs;
  }

  // The path of an input holding `ogg`, or of the original Vorbis encoding
  // when `ogg` is empty.
  std::string inputFile(const std::string& ogg) {
    if (ogg.empty()) return sample(kArpeggioVorbis.encoded);
    writeFile(path("input.ogg"), ogg);
    return path("input.ogg");
  }

  // Expects `result` to be a refusal whose message starts with `message`.
  static void expectRefusal(const ProcessResult& result, const std::string& message) {
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError.substr(0, message.size()), message) << result.standardError;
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

  fs::path directory_;
};

TEST_F(RealAudioTest, BundledSampleGivesBackTheFilesItWasPackedFrom) {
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
// time, come back byte for byte.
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
    TearDown();
    SetUp();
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
    TearDown();
    SetUp();
  }
}

TEST_F(RealAudioTest, PackerRefusesStreamsItCannotGiveBack) {
  struct {
    const char* name;
    std::string ogg;  // empty: the original Vorbis encoding
    const char* message;
  } cases[] = {
      {"encoder's own paging", "",
       "page 1 holds 2 packets; each page must hold exactly one whole packet"},
      {"two packets on a page",
       changedStream([](std::vector<PacketSpec>& p) { p[4].shared = true; }),
       "page 4 holds 2 packets"},
      {"packet across pages",
       changedStream([](std::vector<PacketSpec>& p) { p[2].length = 70000; }),
       "page 2 leaves a packet unfinished"},
      {"granule beyond 32 bits",
       changedStream([](std::vector<PacketSpec>& p) { p[19].granule = int64_t{1} << 32; }),
       "page 19 has granule position 4294967296, which the container cannot carry"},
      {"granule that reads back as none",
       changedStream([](std::vector<PacketSpec>& p) { p[7].granule = 0xFFFFFFFF; }),
       "page 7 has granule position 4294967295, which the container cannot carry"},
      {"too few pages to bind", oggStream(plainPackets(12)),
       "12 pages; a stream needs at least 13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = inputFile(c.ogg);
    // A good stream first: nothing is written even when only a later one is refused.
    expectRefusal(
        run({MARROWGATE_PACKER, "out.mediastream_s", sample(kArpeggioOpus.laidOut), input}),
        "marrowgate-pack: " + input + ": " + c.message);
    EXPECT_FALSE(fs::exists(path("out.mediastream_s")));
  }
}

// ogg-repage, which make-sample runs on ffmpeg's output, splits a page only
// where every packet's granule position is known, and leaves alone a stream
// already laid out one packet per page.
TEST_F(RealAudioTest, RepagerSplitsSharedHeaderPagesOnly) {
  std::vector<PacketSpec> onePerPage = plainPackets(20);
  onePerPage[1].granule = 0;
  onePerPage[2].granule = 0;
  std::vector<PacketSpec> headersShared = onePerPage;
  headersShared[1].shared = true;
  std::vector<PacketSpec> startingLater = onePerPage;
  for (size_t i = 3; i < startingLater.size(); ++i) startingLater[i].granule += 1;

  struct {
    const char* name;
    std::vector<std::string> options;
    std::string input;  // empty: the original Vorbis encoding
    std::string output;
    const char* message;
  } cases[] = {
      {"header packets on one page", {}, oggStream(headersShared), oggStream(onePerPage), ""},
      {"start one sample later",
       {"--start-offset", "3", "1"},
       oggStream(headersShared),
       oggStream(startingLater),
       ""},
      {"already one packet per page",
       {},
       readFile(sample(kArpeggioOpus.laidOut)),
       readFile(sample(kArpeggioOpus.laidOut)),
       ""},
      {"audio packets on one page",
       {},
       "",
       "",
       "page 2 holds several packets, and its granule position "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = inputFile(c.input);
    std::vector<std::string> argv{MARROWGATE_REPAGER};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {input, "out.ogg"});
    ProcessResult result = run(argv);
    if (c.output.empty()) {
      expectRefusal(result, "ogg-repage: " + input + ": " + c.message);
    } else {
      EXPECT_EQ(result.exitStatus, 0) << result.standardError;
      EXPECT_TRUE(readFile(path("out.ogg")) == c.output);
    }
  }
}

}  // namespace
}  // namespace marrowgate::test
