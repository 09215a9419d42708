#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "platform/path_names.h"

namespace marrowgate {

namespace {

// The small letter of the capital `c`, a code point of two UTF-8 bytes or
// fewer; `c` itself when it is none.
uint32_t smallLetter(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;     // Latin-1, not "×"
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

}  // namespace

std::string_view fileNameOf(std::string_view path) {
  const size_t separator = path.find_last_of('/');
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string pathInFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path += name;
}

std::string comparablePath(std::string_view path) { return std::string(path); }

std::string caseFoldedName(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const auto lead = static_cast<unsigned char>(name[i]);
    if (lead < 0x80) {
      folded += static_cast<char>(smallLetter(lead));
      continue;
    }
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    if (lead < 0xC2 || lead > 0xDF || (next & 0xC0) != 0x80) {
      folded += name[i];  // longer, or not UTF-8: as it is
      continue;
    }
    // Every letter folded here keeps its two bytes.
    const uint32_t c = smallLetter((lead & 0x1Fu) << 6 | (next & 0x3Fu));
    folded += static_cast<char>(0xC0 | c >> 6);
    folded += static_cast<char>(0x80 | (c & 0x3F));
    ++i;
  }
  return folded;
}

bool namesFoldCase(const std::string& folder) {
  const std::string in = folder.empty() ? "." : folder;
  const std::string small = pathInFolder(in, ".marrowgate-case-" + std::to_string(getpid()));
  std::string capitals = small;
  for (size_t i = in.size(); i < capitals.size(); ++i) {
    if (capitals[i] >= 'a' && capitals[i] <= 'z')
      capitals[i] = static_cast<char>(capitals[i] - 0x20);
  }
  // Never a name that is there already: that file is not the program's.
  const int descriptor = open(small.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  const std::optional<FileFacts> created = factsOf(descriptor);
  const std::optional<FileFacts> found = factsAt(capitals, false);
  unlink(small.c_str());
  close(descriptor);
  return created && found && created->identity == found->identity;
}

}  // namespace marrowgate
