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
    written = writeAllUntilStopped(descriptor, line, text.size() + 1);
  } else {
    written = writeAllUntilStopped(descriptor, text.data(), text.size()) &&
              writeAllUntilStopped(descriptor, "\n", 1);
  }
  if (!written) lost_ = true;
}

}  // namespace marrowgate
