#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/console_window.h"
#include "platform/utf8_path.h"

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

std::optional<std::string> askInOwnConsoleWindow(std::string_view prompt) {
  DWORD first;
  if (!consoleWindowIsOwn(GetConsoleProcessList(&first, 1))) return std::nullopt;
  // The console's own handles, read and written in UTF-16: a folder's name
  // may hold what the console's code page lacks.
  const HANDLE in =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE out =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  std::optional<std::string> answer;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE) {
    FlushConsoleInputBuffer(in);
    const std::wstring question = toUtf16(prompt);
    DWORD count;
    WriteConsoleW(out, question.data(), static_cast<DWORD>(question.size()), &count, nullptr);
    std::wstring line;
    wchar_t typed[256];
    while (line.find_first_of(L"\r\n") == std::wstring::npos &&
           ReadConsoleW(in, typed, 256, &count, nullptr) && count > 0) {
      line.append(typed, count);
    }
    answer = toUtf8(std::wstring_view(line).substr(0, line.find_first_of(L"\r\n")));
  }
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  return answer;
}

}  // namespace marrowgate
