// The cross-built toolkit (marrowgate-pack and marrowgate-info for Windows
// under Wine, for arm64 under qemu) against the native build: every run is
// made twice, natively in one folder and cross-built in another, with the
// same arguments, and both must exit alike, print the same bytes and leave
// the same files, byte for byte. The inputs are the encodings in
// samples/encoded/, fresh ones chained and multiplexed, the bundled sample
// and broken copies of it, and files with non-ASCII names.
//
// The cross-built extractor names the programs, as for the process tests
// (support/process.h): marrowgate-info and marrowgate-pack are beside it.
// tests/CMakeLists.txt registers these tests for each cross build.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/container_builder.h"
#include "support/folder_test.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;

const std::string kSamples = MARROWGATE_SAMPLES;

// The native program and the cross-built one of the same name.
struct ProgramPair {
  std::vector<std::string> native;
  std::vector<std::string> cross;
};

ProgramPair programPair(const std::string& nativeBinary, const std::string& name) {
  return {{nativeBinary}, companionUnderTest("", name).command};
}

// Every file in `folder`, by name, with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = readFile(entry.path().string());
  }
  return files;
}

// The bundled sample's records: where each starts.
std::vector<size_t> recordStarts(const std::string& container) {
  std::vector<size_t> starts;
  for (size_t at = 0; at + 32 <= container.size();) {
    starts.push_back(at);
    size_t length = 0;
    for (int i = 3; i >= 0; --i)
      length = length << 8 | static_cast<unsigned char>(container[at + 4 + i]);
    at += 32 + length;
  }
  return starts;
}

class CrossToolkitTest : public FolderTest {
 protected:
  CrossToolkitTest() : FolderTest("cross") {}

  void SetUp() override {
    ASSERT_FALSE(programUnderTest("").command.back().empty())
        << "MARROWGATE_TEST_BINARY names no cross-built marrowgate: run these tests through CTest";
    FolderTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directory(directory_ / "native");
    fs::create_directory(directory_ / "cross");
  }

  // A shared input, which both runs name as "../" + name.
  void writeInput(const std::string& name, const std::string& bytes) {
    writeFile((directory_ / name).string(), bytes);
  }

  // Runs the pair with `arguments`, each in its own folder, and expects the
  // same exit status, output and error output. The native run's result.
  ProcessResult runBoth(const ProgramPair& programs, const std::vector<std::string>& arguments) {
    std::vector<std::string> native = programs.native;
    std::vector<std::string> cross = programs.cross;
    native.insert(native.end(), arguments.begin(), arguments.end());
    cross.insert(cross.end(), arguments.begin(), arguments.end());
    const ProcessResult nativeResult = runProcess(native, (directory_ / "native").string());
    const ProcessResult crossResult = runProcess(cross, (directory_ / "cross").string());
    EXPECT_EQ(crossResult.exitStatus, nativeResult.exitStatus);
    EXPECT_EQ(crossResult.standardOutput, nativeResult.standardOutput);
    EXPECT_EQ(crossResult.standardError, nativeResult.standardError);
    return nativeResult;
  }

  // Both folders hold the same files with the same bytes; how many.
  size_t expectSameFiles() {
    const std::map<std::string, std::string> native = filesIn(directory_ / "native");
    const std::map<std::string, std::string> cross = filesIn(directory_ / "cross");
    EXPECT_EQ(cross.size(), native.size());
    for (const auto& [name, bytes] : native) {
      const auto found = cross.find(name);
      if (found == cross.end()) {
        ADD_FAILURE() << "the cross-built program did not write " << name;
      } else {
        EXPECT_TRUE(found->second == bytes) << name << " differs";
      }
    }
    return native.size();
  }

  void emptyBothFolders() {
    for (const char* folder : {"native", "cross"}) {
      fs::remove_all(directory_ / folder);
      fs::create_directory(directory_ / folder);
    }
  }

  // Runs `program` from `package` on `arguments` in the shared folder.
  void runTool(const std::string& program, const std::string& package,
               std::vector<std::string> arguments) {
    const std::string found = findOnPath(program);
    ASSERT_FALSE(found.empty()) << program << " is not installed (Debian package " << package
                                << "; scripts/test installs it)";
    arguments.insert(arguments.begin(), found);
    const ProcessResult result = runProcess(arguments, directory_.string());
    ASSERT_EQ(result.exitStatus, 0) << program << ": " << result.standardError;
  }

  const ProgramPair pack_ = programPair(MARROWGATE_PACKER, "marrowgate-pack");
  const ProgramPair info_ = programPair(MARROWGATE_INFO, "marrowgate-info");
  const ProgramPair extract_ = programPair(MARROWGATE_BINARY, "marrowgate");
};

// Packed by each marrowgate-pack, plainly and like the bundled sample, and
// extracted by each marrowgate: the containers, the messages and every
// output alike.
TEST_F(CrossToolkitTest, PacksAndExtractsAsTheNativePrograms) {
  for (const char* name : {"arpeggio.ogg", "arpeggio.opus", "minor-arpeggio.ogg"}) {
    writeInput(name, readFile(kSamples + "/encoded/" + name));
  }
  // A fresh Vorbis encoding with the encoder's own paging, then the same
  // stream chained with the Opus sample, and multiplexed with it.
  runTool("oggdec", "vorbis-tools", {"--quiet", "-o", "arpeggio.wav", "arpeggio.ogg"});
  runTool("oggenc", "vorbis-tools",
          {"--quiet", "-q", "2", "--serial", "31", "-o", "fresh.ogg", "arpeggio.wav"});
  writeInput("chained.ogg", readFile((directory_ / "fresh.ogg").string()) +
                                readFile((directory_ / "arpeggio.opus").string()));
  runTool("oggz-merge", "oggz-tools", {"-o", "multiplexed.ogg", "fresh.ogg", "arpeggio.opus"});
  // Repeatable (-R): sox dithers to 16 bits with noise of its own, and an
  // encoder's float code may round one sound a bit apart on the two builds
  // (their maths libraries differ), so each run must be given the same sound.
  runTool("sox", "sox",
          {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", "sound.wav", "synth", "0.7", "sine",
           "300-900"});
  runTool("sox", "sox",
          {"-R", "-n", "-r", "32000", "-c", "1", "-b", "16", "sound.flac", "synth", "0.4", "sine",
           "500"});
  // --like: the bundled sample given back, and with both streams replaced.
  writeInput("reference.mediastream_s", readFile(kSamples + "/arpeggio.mediastream_s"));
  for (const char* name : {"arpeggio-vorbis.ogg", "arpeggio-opus.ogg"}) {
    writeInput(name, readFile(kSamples + "/" + name));
  }

  const struct {
    std::vector<std::string> options;
    std::vector<std::string> inputs;
    size_t streams;
  } cases[] = {
      {{}, {"arpeggio.ogg"}, 1},
      {{}, {"arpeggio.opus"}, 1},
      {{}, {"minor-arpeggio.ogg"}, 1},
      {{"--interleave"}, {"arpeggio.ogg", "arpeggio.opus", "minor-arpeggio.ogg"}, 3},
      {{"--keep-granules"}, {"fresh.ogg"}, 1},
      {{}, {"chained.ogg"}, 2},
      {{"--interleave"}, {"multiplexed.ogg", "minor-arpeggio.ogg"}, 3},
      {{"--like", "../reference.mediastream_s"}, {"arpeggio-vorbis.ogg", "arpeggio-opus.ogg"}, 2},
      {{"--like", "../reference.mediastream_s", "--as-is"},
       {"arpeggio.opus", "minor-arpeggio.ogg"},
       2},
      // A sound resampled and encoded into the Vorbis slot: mono, the same
      // bytes from the same libvorbis built for the target. (Encoders' float
      // code, stereo coupling and libopus's SIMD among it, may differ by a
      // bit from build to build; those encodings are judged by what they
      // decode to, in pack_sound_test.cc.)
      {{"--like", "../reference.mediastream_s", "--replace", "0=../sound.wav"}, {}, 2},
  };
  for (const auto& packed : cases) {
    std::vector<std::string> arguments = packed.options;
    arguments.insert(arguments.end(), {"-o", "packed.mediastream_s"});
    for (const std::string& input : packed.inputs) arguments.push_back("../" + input);
    SCOPED_TRACE(::testing::PrintToString(arguments));
    emptyBothFolders();
    EXPECT_EQ(runBoth(pack_, arguments).exitStatus, 0);
    ASSERT_EQ(expectSameFiles(), 1u);
    EXPECT_EQ(runBoth(extract_, {"packed.mediastream_s"}).exitStatus, 0);
    EXPECT_EQ(expectSameFiles(), 1 + packed.streams);
  }
}

// The report, as text and as JSON, on the bundled sample and on broken
// copies of it: cut inside a record, a record's sequence number changed, a
// record lost, and no input at all.
TEST_F(CrossToolkitTest, ReportsAsTheNativeProgram) {
  const std::string sample = readFile(kSamples + "/arpeggio.mediastream_s");
  const std::vector<size_t> starts = recordStarts(sample);
  ASSERT_GT(starts.size(), 200u);
  std::string renumbered = sample;
  ++renumbered[starts[150] + 24];
  const std::string lost = sample.substr(0, starts[100]) + sample.substr(starts[101]);

  const struct {
    const char* name;
    std::string bytes;
    int exitStatus;
  } inputs[] = {
      {"whole.mediastream_s", sample, 0},
      {"cut.mediastream_s", sample.substr(0, starts[120] + 40), 1},
      {"renumbered.mediastream_s", renumbered, 1},
      {"lost.mediastream_s", lost, 1},
  };
  for (const auto& input : inputs) writeInput(input.name, input.bytes);
  for (const auto& input : inputs) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(std::string(input.name) + (json ? " --json" : ""));
      std::vector<std::string> arguments{"../" + std::string(input.name)};
      if (json) arguments.insert(arguments.begin(), "--json");
      const ProcessResult report = runBoth(info_, arguments);
      EXPECT_EQ(report.exitStatus, input.exitStatus) << report.standardError;
      // Both streams were reached, whatever stopped the survey.
      EXPECT_NE(report.standardOutput.find("opus"), std::string::npos) << report.standardOutput;
    }
  }
  EXPECT_EQ(runBoth(info_, {"../missing.mediastream_s"}).exitStatus, 2);
  EXPECT_EQ(expectSameFiles(), 0u) << "info writes nothing";
}

// A container past 4 GiB, where a 32-bit offset or count would wrap: a stream
// of 66,100 records of the largest payload (holes in a sparse file, which
// info skips unread), then a stream that breaks its sequence. The payload
// bytes and the offset of the broken record both need more than 32 bits.
TEST_F(CrossToolkitTest, ReportsPastFourGiBAsTheNativeProgram) {
  constexpr uint32_t kLargeRecords = 66100;
  constexpr uint64_t kPayloadBytes = 65024;
  constexpr uint64_t kRecordBytes = 32 + kPayloadBytes;
  {
    std::ofstream out((directory_ / "large.mediastream_s").string(), std::ios::binary);
    for (uint32_t i = 0; i < kLargeRecords; ++i) {
      Record record = streamPage(0x10, i, kLargeRecords);
      record.payload.clear();
      record.payloadLength = static_cast<uint32_t>(kPayloadBytes);
      out.seekp(static_cast<std::streamoff>(i * kRecordBytes));
      out << ContainerBuilder().add(record).bytes();
    }
  }
  ContainerBuilder after;
  after.pages(0x20, 0, 13, 20);
  const uint64_t brokenOffset = kLargeRecords * kRecordBytes + after.bytes().size();
  after.add(streamPage(0x20, 14, 20));
  fs::resize_file(directory_ / "large.mediastream_s", kLargeRecords * kRecordBytes);
  std::ofstream((directory_ / "large.mediastream_s").string(), std::ios::binary | std::ios::app)
      << after.bytes();
  ASSERT_GT(brokenOffset, uint64_t{1} << 32);

  const ProcessResult text = runBoth(info_, {"../large.mediastream_s"});
  EXPECT_EQ(text.exitStatus, 1);
  EXPECT_NE(text.standardOutput.find(" " + std::to_string(kLargeRecords * kPayloadBytes) + " "),
            std::string::npos)
      << text.standardOutput;
  EXPECT_NE(text.standardOutput.find("offset " + std::to_string(brokenOffset)), std::string::npos)
      << text.standardOutput;
  const ProcessResult json = runBoth(info_, {"--json", "../large.mediastream_s"});
  EXPECT_NE(json.standardOutput.find("\"recordOffset\": " + std::to_string(brokenOffset)),
            std::string::npos)
      << json.standardOutput;
}

// What marrowgate-pack refuses, it refuses with the same line and leaves
// nothing behind: Ogg cut inside a page, bytes that are not Ogg, a missing
// input, and the output named as one of the inputs.
TEST_F(CrossToolkitTest, RefusesAsTheNativeProgram) {
  const std::string vorbis = readFile(kSamples + "/encoded/arpeggio.ogg");
  writeInput("cut.ogg", vorbis.substr(0, vorbis.size() / 2));
  writeInput("text.ogg", "not an Ogg file\n");
  writeInput("whole.ogg", vorbis);
  const std::vector<std::string> refused[] = {
      {"-o", "packed.mediastream_s", "../cut.ogg"},
      {"-o", "packed.mediastream_s", "../text.ogg"},
      {"-o", "packed.mediastream_s", "../missing.ogg"},
      {"-o", "../whole.ogg", "../whole.ogg"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ProcessResult result = runBoth(pack_, arguments);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("marrowgate-pack: "), std::string::npos);
    EXPECT_EQ(expectSameFiles(), 0u);
  }
  EXPECT_TRUE(readFile((directory_ / "whole.ogg").string()) == vorbis);
}

// File names beyond ASCII reach the programs whole, on Windows through
// UTF-16: inputs, a container written over another and its outputs, and the
// name info reports.
TEST_F(CrossToolkitTest, TakesNonAsciiNames) {
  writeInput("ü-arpeggio.ogg", readFile(kSamples + "/encoded/arpeggio.ogg"));
  writeInput("été.opus", readFile(kSamples + "/encoded/arpeggio.opus"));
  // Packed twice: the second container takes the place of the first.
  for (const std::vector<std::string>& inputs :
       {std::vector<std::string>{"../été.opus"}, {"../ü-arpeggio.ogg", "../été.opus"}}) {
    std::vector<std::string> arguments{"-o", "Żółw-ß.mediastream_s"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    EXPECT_EQ(runBoth(pack_, arguments).exitStatus, 0);
    EXPECT_EQ(expectSameFiles(), 1u);
  }
  const ProcessResult report = runBoth(info_, {"--json", "Żółw-ß.mediastream_s"});
  EXPECT_EQ(report.exitStatus, 0);
  EXPECT_NE(report.standardOutput.find("\"Żółw-ß.mediastream_s\""), std::string::npos)
      << report.standardOutput;
  const ProcessResult extracted = runBoth(extract_, {"Żółw-ß.mediastream_s"});
  EXPECT_EQ(extracted.exitStatus, 0);
  EXPECT_NE(extracted.standardOutput.find("Writing Ogg to " +
                                          outputPath("Żółw-ß.mediastream_s", 1) + "\n"),
            std::string::npos)
      << extracted.standardOutput;
  EXPECT_EQ(expectSameFiles(), 3u);
  EXPECT_TRUE(fs::exists(directory_ / "cross" / outputPath("Żółw-ß.mediastream_s", 0)));
}

}  // namespace
}  // namespace marrowgate::test
