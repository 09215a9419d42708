// Runs the whole program on arbitrary bytes, in-process: the input is written
// to a private folder, CommandLineDriver runs on it with the console on
// /dev/null, and then every output is judged by libogg. Any broken promise
// aborts, so libFuzzer keeps the input that shows it:
//   - the result is 0 or 1;
//   - every output is whole Ogg pages, each holding one whole packet, with
//     good CRCs and no gap in the page sequence;
//   - a result of 0 means every output ends with a page carrying the last flag;
//   - every file the run opened is closed again.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/command_line_driver.h"
#include "fuzz_files.h"
#include "support/ogg_check.h"

namespace {

namespace fs = std::filesystem;

const char kInputName[] = "in.mediastream_s";

fs::path folder;
std::FILE* nullConsole = nullptr;

using marrowgate::fuzz::fail;
using marrowgate::fuzz::readWhole;

// The lowest file descriptor not in use, to see that a run closes what it opens.
int lowestFreeDescriptor() {
  int fd = open("/dev/null", O_RDONLY);
  if (fd < 0) fail("cannot open /dev/null");
  close(fd);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = marrowgate::fuzz::makeFuzzFolder("marrowgate_fuzzer", "marrowgate-fuzz");
  nullConsole = std::fopen("/dev/null", "w");
  if (nullConsole == nullptr) fail("cannot open /dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = (folder / kInputName).string();
  marrowgate::fuzz::writeInput(input, data, size);

  const int freeBefore = lowestFreeDescriptor();
  const char* argv[] = {"marrowgate", input.c_str(), nullptr};
  const int result = marrowgate::CommandLineDriver(nullConsole).run(2, argv);
  if (result != 0 && result != 1) fail("result " + std::to_string(result));
  if (lowestFreeDescriptor() != freeBefore) fail("a file was left open");

  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() == kInputName) continue;
    const std::string name = entry.path().filename().string();
    marrowgate::test::ParsedOgg parsed = marrowgate::test::parseOgg(readWhole(entry.path()));
    if (!parsed.ok) fail(name + ": " + parsed.error);
    if (result == 0 && (parsed.pages.empty() || !parsed.pages.back().lastPage)) {
      fail(name + " does not end with a last page, yet the result is 0");
    }
  }

  marrowgate::fuzz::emptyFolder(folder);
  return 0;
}
