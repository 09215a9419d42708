// Numbers as the console prints them: unsigned decimal, or lowercase
// hexadecimal without leading zeros where the text puts "0x" before them.

#ifndef MARROWGATE_UTIL_NUMBER_FORMAT_H_
#define MARROWGATE_UTIL_NUMBER_FORMAT_H_

#include <charconv>
#include <cstdint>
#include <string>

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

}  // namespace marrowgate

#endif  // MARROWGATE_UTIL_NUMBER_FORMAT_H_
