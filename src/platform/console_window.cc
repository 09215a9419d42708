/*
 * Shows the closing prompt, then reads one line away.
 */
#include "platform/console_window.h"

namespace marrowgate {

void waitForEnter(std::FILE* consoleIn, std::FILE* consoleOut) {
  if (consoleIn == nullptr || consoleOut == nullptr) return;
  std::fputs("Press Enter to close this window.", consoleOut);
  // No newline ends the prompt, so buffering could hide it during the wait.
  std::fflush(consoleOut);
  for (int c = std::getc(consoleIn); c != EOF && c != '\n'; c = std::getc(consoleIn)) {
  }
}

}  // namespace marrowgate
