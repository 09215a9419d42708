// Runs marrowgate-pack --like in-process on arbitrary bytes as the
// reference container, with the bundled sample's two streams as its inputs
// and a third input of the fuzz data's own choosing (see chosenStream),
// and aborts when a promise breaks:
//   - the result is 0 or 1;
//   - after a refusal no file is left behind, not even a partial one;
//   - the reference is never changed;
//   - a container it writes, marrowgate extracts completely ("Done!");
//   - when marrowgate gives back from the reference exactly the two inputs,
//     the container written is the reference, byte for byte;
//   - both inputs named with --replace, the container is the one the full
//     form writes, whenever that one writes one;
//   - a stream replaced by the chosen input, the container written is one
//     marrowgate extracts completely, whatever shape that stream has.
//
// The inputs are laid out one packet per page, as marrowgate writes them:
// copied from the samples folder (MARROWGATE_SAMPLES) once, at the start.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "container/record_header.h"
#include "extract_in_process.h"
#include "fuzz_files.h"
#include "ogg/page_builder.h"
#include "pack/pack_command.h"
#include "support/output_path.h"

namespace {

namespace fs = std::filesystem;

const char kReferenceName[] = "in.mediastream_s";
const char kOutputName[] = "out.mediastream_s";
const char kReplacedName[] = "replaced.mediastream_s";
const char kChosenName[] = "chosen.mediastream_s";
const char* const kInputNames[] = {"a.ogg", "b.ogg", "c.ogg"};
// The bytes at the start of the fuzz data that choose the third input.
constexpr size_t kChoiceBytes = 4;

using marrowgate::fuzz::fail;
using marrowgate::fuzz::readWhole;

fs::path folder;
std::FILE* nullOutput = nullptr;

// One packet of a sample, as its page holds it.
struct SamplePacket {
  std::vector<uint8_t> bytes;
  uint32_t granule;
};
std::vector<SamplePacket> samplePackets[2];  // of a.ogg and b.ogg

// The packets of the Ogg file `bytes`, one a page.
std::vector<SamplePacket> packetsOf(const std::string& bytes) {
  std::vector<SamplePacket> packets;
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t left = bytes.size(); left != 0;) {
    const size_t length = marrowgate::wholePageLength(at, left);
    if (length == 0) fail("a sample is not whole pages");
    const size_t lacing = at[26];
    const uint32_t granule = static_cast<uint32_t>(at[6] | at[7] << 8 | at[8] << 16) |
                             static_cast<uint32_t>(at[9]) << 24;
    packets.push_back({std::vector<uint8_t>(at + 27 + lacing, at + length), granule});
    at += length;
    left -= length;
  }
  return packets;
}

// The third input, as the first kChoiceBytes of `data` choose it: byte 0
// the sample its packets come from (bit 0) and whether its granule
// positions are kept (bit 1); byte 1 and 2 how many packets it has, from 13
// up, the sample's audio packets repeated past its end; byte 3 how far its
// audio packets' granule positions move, in steps of 4800. So a replaced
// stream of any length and timing, shorter or longer than the one it
// replaces, its records falling anywhere among the reference's.
std::string chosenStream(const uint8_t* data, bool* keepGranules) {
  const std::vector<SamplePacket>& sample = samplePackets[data[0] & 1];
  *keepGranules = (data[0] & 2) != 0;
  const size_t count = 13 + ((data[1] | data[2] << 8) % 400);
  const uint32_t shift = data[3] * 4800u;
  constexpr size_t kHeaders = 3;  // at most; a repeat starts after them
  std::string ogg;
  std::vector<uint8_t> page(marrowgate::kMaxPageBytes);
  uint32_t granule = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t from =
        k < sample.size() ? k : kHeaders + (k - sample.size()) % (sample.size() - kHeaders);
    const SamplePacket& packet = sample[from];
    // Past the sample's end, the granule goes on by the packet's step there.
    if (k < sample.size()) {
      granule = packet.granule;
    } else {
      granule += packet.granule - sample[from - 1].granule;
    }
    marrowgate::PageFields fields;
    fields.firstFlag = k == 0 ? 1 : 0;
    fields.lastFlag = k + 1 == count ? 1 : 0;
    // Shifted in the 32 bits a container keeps, and widened as marrowgate
    // widens them.
    fields.granulePosition = marrowgate::oggGranulePosition(granule == 0 ? 0 : granule + shift);
    fields.pageSequence = static_cast<uint32_t>(k);
    const size_t length = marrowgate::buildPage(page.data(), packet.bytes.data(),
                                                static_cast<uint32_t>(packet.bytes.size()), fields);
    ogg.append(reinterpret_cast<const char*>(page.data()), length);
  }
  return ogg;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = marrowgate::fuzz::makeFuzzFolder("like_fuzzer", "marrowgate-likefuzz");
  const fs::path samples = MARROWGATE_SAMPLES;
  fs::copy_file(samples / "arpeggio-vorbis.ogg", folder / kInputNames[0]);
  fs::copy_file(samples / "arpeggio-opus.ogg", folder / kInputNames[1]);
  for (int i = 0; i < 2; ++i) samplePackets[i] = packetsOf(readWhole(folder / kInputNames[i]));
  nullOutput = std::fopen("/dev/null", "w");
  if (nullOutput == nullptr) fail("cannot open /dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string referenceBytes(reinterpret_cast<const char*>(data), size);
  const std::string reference = (folder / kReferenceName).string();
  const std::string output = (folder / kOutputName).string();
  marrowgate::fuzz::writeInput(reference, data, size);
  const std::string a = (folder / kInputNames[0]).string();
  const std::string b = (folder / kInputNames[1]).string();
  const char* packArgv[] = {"marrowgate-pack", "--like",  reference.c_str(), "-o",
                            output.c_str(),    a.c_str(), b.c_str(),         nullptr};
  const int result = marrowgate::runPackCommand(7, packArgv, nullOutput, nullOutput);
  if (result != 0 && result != 1) fail("result " + std::to_string(result));
  const std::string replaced = (folder / kReplacedName).string();
  const std::string replaceA = "0=" + a;
  const std::string replaceB = "1=" + b;
  const char* replaceArgv[] = {"marrowgate-pack", "--like",    reference.c_str(), "-o",
                               replaced.c_str(),  "--replace", replaceA.c_str(),  "--replace",
                               replaceB.c_str(),  nullptr};
  const int replacedResult = marrowgate::runPackCommand(9, replaceArgv, nullOutput, nullOutput);
  if (replacedResult != 0 && replacedResult != 1) {
    fail("--replace result " + std::to_string(replacedResult));
  }
  if (result == 0 && (replacedResult != 0 || readWhole(replaced) != readWhole(output))) {
    fail("--replace did not write the full form's container");
  }
  // A stream of the fuzz data's choosing replaces stream 0 or 1.
  const std::string chosen = (folder / kChosenName).string();
  const std::string c = (folder / kInputNames[2]).string();
  int chosenResult = 1;
  if (size >= kChoiceBytes) {
    bool keepGranules = false;
    const std::string ogg = chosenStream(data, &keepGranules);
    marrowgate::fuzz::writeInput(c, ogg.data(), ogg.size());
    const std::string replaceC = std::string(data[0] & 4 ? "1=" : "0=") + c;
    const char* chosenArgv[] = {"marrowgate-pack",
                                "--like",
                                reference.c_str(),
                                "-o",
                                chosen.c_str(),
                                "--replace",
                                replaceC.c_str(),
                                keepGranules ? "--keep-granules" : nullptr,
                                nullptr};
    chosenResult =
        marrowgate::runPackCommand(keepGranules ? 8 : 7, chosenArgv, nullOutput, nullOutput);
    if (chosenResult != 0 && chosenResult != 1) {
      fail("chosen input result " + std::to_string(chosenResult));
    }
    fs::remove(c);
  }
  if (readWhole(reference) != referenceBytes) fail("the reference was changed");
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++files;
  }
  if (files != 3u + (result == 0 ? 1u : 0u) + (replacedResult == 0 ? 1u : 0u) +
                   (chosenResult == 0 ? 1u : 0u)) {
    fail("a file was left behind");
  }

  if (chosenResult == 0) {
    std::string text;
    const int extracted = marrowgate::extractInProcess(chosen, text);
    if (extracted < 0) fail("cannot open a temporary file");
    if (extracted != 0) fail("marrowgate does not extract what pack wrote for c.ogg:\n" + text);
  }
  if (result == 0) {
    std::string text;
    const int extracted = marrowgate::extractInProcess(output, text);
    if (extracted < 0) fail("cannot open a temporary file");
    if (extracted != 0) fail("marrowgate does not extract what pack wrote:\n" + text);
  }
  // What marrowgate gives back from the reference.
  std::string text;
  if (marrowgate::extractInProcess(reference, text) == 0) {
    using marrowgate::test::outputPath;
    const bool sameStreams = !fs::exists(outputPath(reference, 2)) &&
                             readWhole(outputPath(reference, 0)) == readWhole(a) &&
                             readWhole(outputPath(reference, 1)) == readWhole(b);
    if (sameStreams && (result != 0 || readWhole(output) != referenceBytes)) {
      fail("the round trip did not give the reference back");
    }
  }

  marrowgate::fuzz::emptyFolder(folder, {kInputNames[0], kInputNames[1]});
  return 0;
}
