/*
 * Gives a fuzzer its scratch folder and the file operations on it, with failed folder creation and
 * writes ending in fail(). makeFuzzFolder runs first: it sets the two globals that fail() and the
 * exit handler read.
 */
#include "fuzz_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace marrowgate::fuzz {

namespace fs = std::filesystem;

namespace {

const char* fuzzerName = "fuzzer";
fs::path privateFolder;

void removePrivateFolder() { fs::remove_all(privateFolder); }

}  // namespace

void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", fuzzerName, what.c_str());
  // abort() skips atexit handlers, so the folder outlives a failure.
  std::abort();
}

fs::path makeFuzzFolder(const char* fuzzer, const std::string& prefix) {
  fuzzerName = fuzzer;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the six X's inside `pattern` itself, so the string afterwards holds the real
  // path.
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot create a folder in " + pattern);
  privateFolder = pattern;
  std::atexit(removePrivateFolder);
  return privateFolder;
}

void writeInput(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Flushing before the test brings out errors still hidden in the stream's buffer.
  if (!out.flush()) fail("cannot write " + path.string());
}

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void emptyFolder(const fs::path& folder, const std::set<std::string>& keep) {
  // Gathered first: removing while iterating leaves the iteration unspecified.
  std::vector<fs::path> written;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (keep.count(entry.path().filename().string()) == 0) written.push_back(entry.path());
  }
  // Not recursive: a subfolder that still holds something makes this throw.
  for (const fs::path& path : written) fs::remove(path);
}

}  // namespace marrowgate::fuzz
