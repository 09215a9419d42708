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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/command_line_driver.h"
#include "support/ogg_check.h"

namespace {

namespace fs = std::filesystem;

const char kInputName[] = "in.mediastream_s";

fs::path folder;
std::FILE* nullConsole = nullptr;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "marrowgate_fuzzer: %s\n", what.c_str());
  std::abort();
}

void removeFolder() { fs::remove_all(folder); }

// The lowest file descriptor not in use, to see that a run closes what it opens.
int lowestFreeDescriptor() {
  int fd = open("/dev/null", O_RDONLY);
  if (fd < 0) fail("cannot open /dev/null");
  close(fd);
  return fd;
}

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/marrowgate-fuzzXXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot create a folder in " + pattern);
  folder = pattern;
  std::atexit(removeFolder);
  nullConsole = std::fopen("/dev/null", "w");
  if (nullConsole == nullptr) fail("cannot open /dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = (folder / kInputName).string();
  {
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) fail("cannot write " + input);
  }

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

  std::vector<fs::path> written;
  for (const auto& entry : fs::directory_iterator(folder)) written.push_back(entry.path());
  for (const fs::path& path : written) fs::remove(path);
  return 0;
}
