#include <cstdio>

#include "info/info_command.h"
#include "util/standard_output.h"
#include "util/utf8_path.h"

namespace {

// The report has the same bytes on every system: UTF-8, lines ended by LF.
int runInfo(int argc, const char* const* argv) {
  const marrowgate::StandardOutputSetup standardOutput;
  return marrowgate::runInfoCommand(argc, argv, stdout, stderr);
}

}  // namespace

#ifdef _WIN32
// The arguments in UTF-16, which holds every file name; see src/app/main.cc.
int wmain(int argc, wchar_t** argv) {
  return marrowgate::runWithUtf8Arguments(argc, argv, runInfo);
}
#else
int main(int argc, char** argv) { return runInfo(argc, argv); }
#endif
