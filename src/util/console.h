// The tool's console: every message is one line on standard output, flushed
// as soon as it is printed, so that progress and errors show up in order even
// when the output is a pipe.

#ifndef MARROWGATE_UTIL_CONSOLE_H_
#define MARROWGATE_UTIL_CONSOLE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace marrowgate {

class Console {
 public:
  // A console on nullptr prints nothing.
  explicit Console(std::FILE* out) : out_(out) {}

  // Writes `text` and a newline, then flushes.
  void printLine(std::string_view text);

 private:
  std::FILE* out_;
};

// `value` in unsigned decimal.
std::string decimal(uint32_t value);
// `value` in lowercase hexadecimal without leading zeros (no "0x").
std::string hex(uint32_t value);

}  // namespace marrowgate

#endif  // MARROWGATE_UTIL_CONSOLE_H_
