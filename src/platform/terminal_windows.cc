#include <io.h>
#include <windows.h>

#include "platform/terminal.h"

namespace marrowgate {

// A console is a character device; so is the null device, which is no one's
// console, and which GetConsoleMode tells apart.
bool isTerminal(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  if (!_isatty(descriptor)) return false;
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), &mode) != 0;
}

}  // namespace marrowgate
