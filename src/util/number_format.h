// Numbers as the console prints them: unsigned decimal, or lowercase
// hexadecimal without leading zeros where the text puts "0x" before them;
// and counts of things, singular or plural as the count says.

#ifndef MARROWGATE_UTIL_NUMBER_FORMAT_H_
#define MARROWGATE_UTIL_NUMBER_FORMAT_H_

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace marrowgate {

namespace internal {
inline std::string toChars(uint32_t value, int base) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof(digits), value, base).ptr;
  return std::string(digits, end);
}
}  // namespace internal

// `value` in unsigned decimal.
inline std::string decimal(uint32_t value) { return internal::toChars(value, 10); }

// `value` in lowercase hexadecimal without leading zeros (no "0x").
inline std::string hex(uint32_t value) { return internal::toChars(value, 16); }

// `value` in decimal with a comma between each three digits: "44,100".
inline std::string withThousands(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// `count` things, as a message says it: "1 stream", "2 streams", "0 streams"
// (`thing` is the singular, its plural the same with an "s").
inline std::string counted(uint64_t count, std::string_view thing) {
  return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

}  // namespace marrowgate

#endif  // MARROWGATE_UTIL_NUMBER_FORMAT_H_
