/*
 * Quotes a string for JSON in one pass, consuming the value from its front. Escapes are dealt with
 * first; what remains goes to the UTF-8 check, whose result is the number of bytes to copy whole,
 * or 0 to replace a single byte.
 */
#include "util/json_text.h"

#include <cstddef>
#include <cstdint>

namespace marrowgate {

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
size_t sequenceLength(std::string_view bytes) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = byte(0);
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they end at the final else, as lone
  // continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // The size is tested first, so no byte past the end is read: E2 82 needs three bytes, has two
  // and gives 0.
  if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

void appendJsonString(std::string& text, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  text += '"';
  while (!value.empty()) {
    const auto byte = static_cast<uint8_t>(value.front());
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += static_cast<char>(byte);
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\t') {
      text += "\\t";
    } else if (byte == '\r') {
      text += "\\r";
    } else if (byte < 0x20) {
      text += "\\u00";
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    } else {
      const size_t length = sequenceLength(value);
      if (length == 0) {
        text += kReplacementCharacter;
        // Only one byte goes, so a valid sequence right after a bad byte is still recognised.
        value.remove_prefix(1);
      } else {
        text.append(value.substr(0, length));
        value.remove_prefix(length);
      }
      // The sequence is already removed; the shared step below would drop one byte more.
      continue;
    }
    value.remove_prefix(1);
  }
  text += '"';
}

}  // namespace marrowgate
