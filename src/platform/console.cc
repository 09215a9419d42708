#include "platform/console.h"

#include <cstring>

#include "platform/file_io.h"

namespace marrowgate {

void Console::printLine(std::string_view text) {
  if (out_ == nullptr || lost_) return;
  // One write a line, so that lines from elsewhere never land inside it;
  // built on the stack, so that even "Out of memory" can be printed.
  char line[512];
  const int descriptor = descriptorOf(out_);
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

}  // namespace marrowgate
