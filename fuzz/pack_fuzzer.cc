// Runs marrowgate-pack on arbitrary bytes as its one Ogg input, in-process,
// and aborts when a promise breaks:
//   - the result is 0 or 1;
//   - after a refusal no file is left behind, not even a partial one;
//   - a container it writes, marrowgate extracts completely ("Done!").
//
// Random bytes rarely make an Ogg page whose CRC is right, and libogg rejects
// every other, so for inputs whose first byte is odd every well-formed page
// header gets its CRC recomputed first: mutations then reach the packets.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "extract_in_process.h"
#include "fuzz_files.h"
#include "ogg/crc32.h"
#include "pack/pack_command.h"

namespace {

namespace fs = std::filesystem;

const char kInputName[] = "in.ogg";
const char kOutputName[] = "out.mediastream_s";

fs::path folder;
std::FILE* nullOutput = nullptr;

using marrowgate::fuzz::fail;

// Recomputes the CRC of every whole page that starts with "OggS".
void fixCrcs(std::vector<uint8_t>& bytes) {
  constexpr size_t kHeader = 27;
  for (size_t at = 0; at + kHeader <= bytes.size(); ++at) {
    if (std::memcmp(&bytes[at], "OggS", 4) != 0) continue;
    const size_t segments = bytes[at + 26];
    if (at + kHeader + segments > bytes.size()) break;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += bytes[at + kHeader + i];
    const size_t length = kHeader + segments + body;
    if (at + length > bytes.size()) break;
    std::memset(&bytes[at + 22], 0, 4);
    const uint32_t crc = marrowgate::oggCrc32(&bytes[at], length);
    for (int i = 0; i < 4; ++i) bytes[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    at += length - 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = marrowgate::fuzz::makeFuzzFolder("pack_fuzzer", "marrowgate-packfuzz");
  nullOutput = std::fopen("/dev/null", "w");
  if (nullOutput == nullptr) fail("cannot open /dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (size != 0 && (data[0] & 1) != 0) fixCrcs(bytes);
  const std::string input = (folder / kInputName).string();
  const std::string output = (folder / kOutputName).string();
  marrowgate::fuzz::writeInput(input, bytes.data(), bytes.size());

  const char* packArgv[] = {"marrowgate-pack", "-o", output.c_str(), input.c_str(), nullptr};
  const int result = marrowgate::runPackCommand(4, packArgv, nullOutput, nullOutput);
  if (result != 0 && result != 1) fail("result " + std::to_string(result));
  if (fs::exists(output + ".partial")) fail("a partial output was left behind");
  if (result == 1 && fs::exists(output)) fail("an output was left behind after a refusal");

  if (result == 0) {
    std::string text;
    const int extracted = marrowgate::extractInProcess(output, text);
    if (extracted < 0) fail("cannot open a temporary file");
    if (extracted != 0) fail("marrowgate does not extract what pack wrote:\n" + text);
  }

  marrowgate::fuzz::emptyFolder(folder);
  return 0;
}
