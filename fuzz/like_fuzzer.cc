// Runs marrowgate-pack --like in-process on arbitrary bytes as the
// reference container, with the bundled sample's two streams as its inputs,
// and aborts when a promise breaks:
//   - the result is 0 or 1;
//   - after a refusal no file is left behind, not even a partial one;
//   - the reference is never changed;
//   - a container it writes, marrowgate extracts completely ("Done!");
//   - when marrowgate gives back from the reference exactly the two inputs,
//     the container written is the reference, byte for byte;
//   - both inputs named with --replace, the container is the one the full
//     form writes, whenever that one writes one.
//
// The inputs are laid out one packet per page, as marrowgate writes them:
// copied from the samples folder (MARROWGATE_SAMPLES) once, at the start.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "extract_in_process.h"
#include "fuzz_files.h"
#include "pack/pack_command.h"

namespace {

namespace fs = std::filesystem;

const char kReferenceName[] = "in.mediastream_s";
const char kOutputName[] = "out.mediastream_s";
const char kReplacedName[] = "replaced.mediastream_s";
const char* const kInputNames[] = {"a.ogg", "b.ogg"};

fs::path folder;
std::FILE* nullOutput = nullptr;

using marrowgate::fuzz::fail;
using marrowgate::fuzz::readWhole;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = marrowgate::fuzz::makeFuzzFolder("like_fuzzer", "marrowgate-likefuzz");
  const fs::path samples = MARROWGATE_SAMPLES;
  fs::copy_file(samples / "arpeggio-vorbis.ogg", folder / kInputNames[0]);
  fs::copy_file(samples / "arpeggio-opus.ogg", folder / kInputNames[1]);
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
  if (readWhole(reference) != referenceBytes) fail("the reference was changed");
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++files;
  }
  if (files != 3u + (result == 0 ? 1u : 0u) + (replacedResult == 0 ? 1u : 0u)) {
    fail("a file was left behind");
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
    const bool sameStreams = !fs::exists(reference + "_2.ogg") &&
                             readWhole(reference + "_0.ogg") == readWhole(a) &&
                             readWhole(reference + "_1.ogg") == readWhole(b);
    if (sameStreams && (result != 0 || readWhole(output) != referenceBytes)) {
      fail("the round trip did not give the reference back");
    }
  }

  marrowgate::fuzz::emptyFolder(folder, {kInputNames[0], kInputNames[1]});
  return 0;
}
