#include "container/input_kind.h"

#include <algorithm>
#include <cstring>

namespace marrowgate {

namespace {

constexpr size_t kTextJudgedBytes = 512;

bool startsWith(std::span<const uint8_t> bytes, size_t at, const char* magic) {
  const size_t length = std::strlen(magic);
  return bytes.size() >= at + length && std::memcmp(bytes.data() + at, magic, length) == 0;
}

// The length of the UTF-8 sequence of a character at or above U+0080 led
// by `lead`, 0 when no such sequence starts with it (overlong two-byte
// leads included).
size_t sequenceLength(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `bytes` are printable UTF-8, tabs and line ends, with a line end
// among them. A character cut by the end of `bytes` counts, as the input
// may go on past them.
bool looksLikeText(std::span<const uint8_t> bytes) {
  bool lineEnd = false;
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t byte = bytes[i];
    if (byte < 0x80) {
      if (byte == '\n' || byte == '\r') {
        lineEnd = true;
      } else if ((byte < 0x20 && byte != '\t' && byte != '\f') || byte == 0x7F) {
        return false;
      }
      ++i;
      continue;
    }
    const size_t length = sequenceLength(byte);
    if (length == 0) return false;
    for (size_t k = 1; k < length && i + k < bytes.size(); ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return lineEnd;
}

}  // namespace

InputKind inputKindOf(std::span<const uint8_t> firstBytes) {
  if (startsWith(firstBytes, 0, "OggS")) return InputKind::kOgg;
  if (startsWith(firstBytes, 0, "RIFF") && startsWith(firstBytes, 8, "WAVE")) {
    return InputKind::kWave;
  }
  // Text never starts a container: its second and third bytes would make a
  // record header's tag word, and the next four a payload length of at
  // least 0x09090909 bytes, far above what a record may hold.
  if (looksLikeText(firstBytes.first(std::min(firstBytes.size(), kTextJudgedBytes)))) {
    return InputKind::kText;
  }
  return InputKind::kContainer;
}

std::string notAContainerLine(InputKind kind, std::string_view printableName) {
  const std::string name(printableName);
  switch (kind) {
    case InputKind::kOgg:
      return name +
             " is an Ogg file, not a container; marrowgate-pack makes a container from Ogg files";
    case InputKind::kWave:
      return name +
             " is a WAVE file, not a container; marrowgate-pack makes a container from Ogg files, "
             "so encode it first (oggenc or opusenc)";
    case InputKind::kText:
      return name +
             " is a text file, not a container; marrowgate-info reports on a media stream "
             "container, such as marrowgate-pack makes";
    case InputKind::kContainer:
      break;
  }
  return "";
}

}  // namespace marrowgate
