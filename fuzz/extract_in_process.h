// Runs the extractor's command line in the fuzzer's own process and keeps
// what it prints. The console is a temporary file rather than memory: the
// extractor writes its messages through the console's descriptor.

#ifndef MARROWGATE_FUZZ_EXTRACT_IN_PROCESS_H_
#define MARROWGATE_FUZZ_EXTRACT_IN_PROCESS_H_

#include <cstdio>
#include <string>

#include "app/command_line_driver.h"

namespace marrowgate {

// `marrowgate input`: its exit status, and its messages in `printed`; -1
// when no temporary file could be had.
inline int extractInProcess(const std::string& input, std::string& printed) {
  printed.clear();
  std::FILE* console = std::tmpfile();
  if (console == nullptr) return -1;
  const char* argv[] = {"marrowgate", input.c_str(), nullptr};
  const int result = CommandLineDriver(console).run(2, argv);
  std::rewind(console);
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), console)) > 0;) {
    printed.append(chunk, got);
  }
  std::fclose(console);
  return result;
}

}  // namespace marrowgate

#endif  // MARROWGATE_FUZZ_EXTRACT_IN_PROCESS_H_
