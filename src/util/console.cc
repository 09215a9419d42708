#include "util/console.h"

#include <charconv>

namespace marrowgate {

void Console::printLine(std::string_view text) {
  if (out_ == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

namespace {

std::string toChars(uint32_t value, int base) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof(digits), value, base).ptr;
  return std::string(digits, end);
}

}  // namespace

std::string decimal(uint32_t value) { return toChars(value, 10); }

std::string hex(uint32_t value) { return toChars(value, 16); }

}  // namespace marrowgate
