#include <cstdio>

#include "app/command_line_driver.h"
#include "util/interruption.h"
#include "util/standard_descriptors.h"
#include "util/standard_output.h"

namespace {

// Runs the tool in a process set up for it, and ends as a signal that
// stopped it would have ended it.
int runProcess(int argc, const char* const* argv) {
  marrowgate::keepStandardDescriptorsTaken();
  marrowgate::catchInterruptions();
  int status;
  {
    const marrowgate::StandardOutputSetup standardOutput;
    status = marrowgate::CommandLineDriver(stdout, stderr).run(argc, argv);
  }
  if (const int signal = marrowgate::interruption()) marrowgate::endAsInterrupted(signal);
  return status;
}

}  // namespace

#ifdef _WIN32

#include <string>
#include <vector>

#include "util/utf8_path.h"

// Windows hands the arguments over in UTF-16 only through wmain; main would
// get them in the ANSI code page, which cannot hold most names.
int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> arguments = marrowgate::utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  return runProcess(argc, pointers.data());
}

#else

int main(int argc, char** argv) { return runProcess(argc, argv); }

#endif
