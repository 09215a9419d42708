/*
 * Opens files by UTF-8 name and, on Windows, converts text between UTF-8 and UTF-16. Each
 * conversion calls the system twice, first without a buffer to learn the length, then to fill a
 * string of that length.
 */
#include "util/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace marrowgate {

#ifdef _WIN32

std::wstring toUtf16(std::string_view utf8) {
  // The system function reports a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring utf16(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, utf16.data(), length);
  return utf16;
}

std::string toUtf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::vector<std::string> utf8Arguments(int argc, const wchar_t* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(toUtf8(argv[i]));
  return arguments;
}

#endif

std::FILE* openForReading(const std::string& path) {
#ifdef _WIN32
  std::FILE* file = _wfopen(toUtf16(path).c_str(), L"rb");
#else
  std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
  // Buffering must be turned off before the first read; a failed open is passed on as nullptr.
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace marrowgate
