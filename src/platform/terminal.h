// Whether a standard stream is a terminal a person watches, which is where a
// running line of progress belongs; a pipe or a file takes lines alone.

#ifndef MARROWGATE_PLATFORM_TERMINAL_H_
#define MARROWGATE_PLATFORM_TERMINAL_H_

#include <cstdio>

namespace marrowgate {

// Whether `stream` is a terminal (on Windows, a console).
bool isTerminal(std::FILE* stream);

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_TERMINAL_H_
