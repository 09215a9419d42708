#include <cstdio>

#include "pack/pack_command.h"
#include "util/standard_output.h"
#include "util/utf8_path.h"

namespace {

// Its one line on standard error has the same bytes on every system.
int runPack(int argc, const char* const* argv) {
  const marrowgate::StandardOutputSetup standardOutput;
  return marrowgate::runPackCommand(argc, argv, stderr);
}

}  // namespace

#ifdef _WIN32
// The arguments in UTF-16, which holds every file name; see src/app/main.cc.
int wmain(int argc, wchar_t** argv) {
  return marrowgate::runWithUtf8Arguments(argc, argv, runPack);
}
#else
int main(int argc, char** argv) { return runPack(argc, argv); }
#endif
