#include <windows.h>

#include <algorithm>

#include "platform/utf8_path.h"
#include "platform/wildcards.h"

namespace marrowgate {

namespace {

// The names in `folder` through FindFirstFileW, which sees what Explorer
// sees; its own pattern matching would match the short 8.3 names too, so
// every name is listed and matched here.
bool listNames(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(toUtf16(folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names->push_back(toUtf8(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names->begin(), names->end());
  return true;
}

}  // namespace

std::vector<std::string> expandArgument(const std::string& argument) {
  if (!hasWildcards(argument)) return {argument};
  return expandPattern(argument, NameCase::kInsensitive, listNames);
}

}  // namespace marrowgate
