// What every fuzzer does with files: a private folder, made once and removed
// at exit, that each input is written into and that is emptied after each
// run, so that one input's files never meet the next's.

#ifndef MARROWGATE_FUZZ_FUZZ_FILES_H_
#define MARROWGATE_FUZZ_FUZZ_FILES_H_

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>

namespace marrowgate::fuzz {

// Prints "`fuzzer`: `what`", `fuzzer` being the name makeFuzzFolder was
// given, and aborts, so that libFuzzer keeps the input that broke a promise.
[[noreturn]] void fail(const std::string& what);

// Makes the fuzzer's private folder, `prefix` and a random ending under
// $TMPDIR (/tmp when that is unset or empty), and removes it with all it
// holds when the process exits. `fuzzer` names the fuzzer in what fail()
// prints; a folder that cannot be made fails.
std::filesystem::path makeFuzzFolder(const char* fuzzer, const std::string& prefix);

// Writes the `size` bytes at `data` to `path`, or fails.
void writeInput(const std::filesystem::path& path, const void* data, size_t size);

// The whole file at `path`; "" when there is none.
std::string readWhole(const std::filesystem::path& path);

// Removes every file in `folder` but those named in `keep`.
void emptyFolder(const std::filesystem::path& folder, const std::set<std::string>& keep = {});

}  // namespace marrowgate::fuzz

#endif  // MARROWGATE_FUZZ_FUZZ_FILES_H_
