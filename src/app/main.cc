#include <cstdio>

#include "app/command_line_driver.h"
#include "util/standard_output.h"

#ifdef _WIN32

#include <string>
#include <vector>

#include "util/utf8_path.h"

// Windows hands the arguments over in UTF-16 only through wmain; main would
// get them in the ANSI code page, which cannot hold most names.
int wmain(int argc, wchar_t** argv) {
  const marrowgate::StandardOutputSetup standardOutput;
  const std::vector<std::string> arguments = marrowgate::utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  return marrowgate::CommandLineDriver(stdout).run(argc, pointers.data());
}

#else

int main(int argc, char** argv) {
  const marrowgate::StandardOutputSetup standardOutput;
  return marrowgate::CommandLineDriver(stdout).run(argc, argv);
}

#endif
