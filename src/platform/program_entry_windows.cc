#include <string>
#include <vector>

#include "platform/program_entry.h"
#include "platform/utf8_path.h"

// The arguments in UTF-16, which holds every file name, handed on in UTF-8
// as every program's own code takes them.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(marrowgate::toUtf8(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);  // as main's argv ends
  return marrowgate::internal::runProgram(argc, pointers.data());
}
