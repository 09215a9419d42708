#include "util/console.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace marrowgate {

namespace {

// Writes all `count` bytes at `bytes` to `descriptor`, taking a write cut
// short by a signal up again. False on any failure.
bool writeAll(int descriptor, const char* bytes, size_t count) {
  while (count != 0) {
#ifdef _WIN32
    const int written = _write(descriptor, bytes, static_cast<unsigned>(count));
#else
    const ssize_t written = ::write(descriptor, bytes, count);
#endif
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

std::string toChars(uint32_t value, int base) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof(digits), value, base).ptr;
  return std::string(digits, end);
}

}  // namespace

void Console::printLine(std::string_view text) {
  if (out_ == nullptr || lost_) return;
  // One write a line, so that lines from elsewhere never land inside it;
  // built on the stack, so that even "Out of memory" can be printed.
  char line[512];
#ifdef _WIN32
  const int descriptor = _fileno(out_);
#else
  const int descriptor = fileno(out_);
#endif
  bool written;
  if (text.size() < sizeof(line)) {
    std::memcpy(line, text.data(), text.size());
    line[text.size()] = '\n';
    written = writeAll(descriptor, line, text.size() + 1);
  } else {
    written = writeAll(descriptor, text.data(), text.size()) && writeAll(descriptor, "\n", 1);
  }
  if (!written) lost_ = true;
}

std::string decimal(uint32_t value) { return toChars(value, 10); }

std::string hex(uint32_t value) { return toChars(value, 16); }

}  // namespace marrowgate
