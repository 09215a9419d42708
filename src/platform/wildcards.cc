#include "platform/wildcards.h"

#include <cstddef>

namespace marrowgate {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

char folded(char c, NameCase nameCase) {
  if (nameCase == NameCase::kInsensitive && c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  return c;
}

// The length of the UTF-8 character starting at `at` in `text`: its lead
// byte and the continuation bytes after it.
size_t characterLength(std::string_view text, size_t at) {
  size_t length = 1;
  while (at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

struct Expansion {
  NameCase nameCase;
  const FolderLister& list;
  std::vector<std::string> paths;

  // Adds the paths under `folder` (as written, ending in its separator, or
  // empty) that `parts` match from `next` on; each part holds its
  // separator, when one followed it.
  void expand(const std::string& folder, const std::vector<std::string_view>& parts, size_t next) {
    if (next == parts.size()) {
      paths.push_back(folder);
      return;
    }
    std::string_view part = parts[next];
    std::string_view separator;
    if (!part.empty() && isSeparator(part.back())) {
      separator = part.substr(part.size() - 1);
      part.remove_suffix(1);
    }
    // "a//b": an empty part stands for itself.
    if (part.empty()) {
      expand(folder + std::string(separator), parts, next + 1);
      return;
    }
    std::vector<std::string> names;
    if (!list(folder, &names)) return;
    for (const std::string& name : names) {
      if (wildcardMatches(part, name, nameCase)) {
        expand(folder + name + std::string(separator), parts, next + 1);
      }
    }
  }
};

}  // namespace

bool hasWildcards(std::string_view text) { return text.find_first_of("*?") != text.npos; }

bool wildcardMatches(std::string_view pattern, std::string_view name, NameCase nameCase) {
  // Hidden by the convention of POSIX shells, and of Windows' own Unix tools.
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  // The last '*' seen and where in `name` it stands now: on a mismatch it
  // takes one more character, the only backtracking a '*' pattern needs.
  size_t p = 0, n = 0;
  size_t starAt = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starName = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += characterLength(name, n);
    } else if (p < pattern.size() && folded(pattern[p], nameCase) == folded(name[n], nameCase)) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      starName += characterLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> expandPattern(std::string_view pattern, NameCase nameCase,
                                       const FolderLister& list) {
  // The parts, each with the separator after it; a drive is a part of its own.
  std::vector<std::string_view> parts;
  size_t begin = 0;
  if (pattern.size() >= 2 && pattern[1] == ':') {
    parts.push_back(pattern.substr(0, 2));
    begin = 2;
  }
  for (size_t i = begin; i < pattern.size(); ++i) {
    if (isSeparator(pattern[i])) {
      parts.push_back(pattern.substr(begin, i + 1 - begin));
      begin = i + 1;
    }
  }
  if (begin < pattern.size()) parts.push_back(pattern.substr(begin));
  size_t first = 0;
  std::string folder;
  while (first < parts.size() && !hasWildcards(parts[first])) folder += parts[first++];
  Expansion expansion{nameCase, list, {}};
  if (first == parts.size()) return {std::string(pattern)};
  expansion.expand(folder, parts, first);
  return expansion.paths;
}

}  // namespace marrowgate
