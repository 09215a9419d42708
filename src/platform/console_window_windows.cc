#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/console_window.h"

namespace marrowgate {

void waitForEnterInOwnConsoleWindow() {
  DWORD first;  // the count comes back whole even when the list does not fit
  if (!consoleWindowIsOwn(GetConsoleProcessList(&first, 1))) return;
  std::FILE* in = _wfopen(L"CONIN$", L"r");
  std::FILE* out = _wfopen(L"CONOUT$", L"w");
  // Keys pressed while the program ran are not the answer to the prompt.
  if (in != nullptr) FlushConsoleInputBuffer(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in))));
  waitForEnter(in, out);
  if (in != nullptr) std::fclose(in);
  if (out != nullptr) std::fclose(out);
}

}  // namespace marrowgate
