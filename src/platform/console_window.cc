/*
 * Prompts on one stream and reads a single line from the other, byte by byte, leaving whatever
 * follows the newline unread.
 */
#include "platform/console_window.h"

namespace marrowgate {

void waitForEnter(std::FILE* consoleIn, std::FILE* consoleOut) {
  if (consoleIn == nullptr || consoleOut == nullptr) return;
  std::fputs("Press Enter to close this window.", consoleOut);
  // The prompt has no newline, so it could otherwise stay buffered during the wait.
  std::fflush(consoleOut);
  for (int c = std::getc(consoleIn); c != EOF && c != '\n'; c = std::getc(consoleIn)) {
  }
}

std::optional<std::string> askForLine(std::FILE* consoleIn, std::FILE* consoleOut,
                                      std::string_view prompt) {
  if (consoleIn == nullptr || consoleOut == nullptr) return std::nullopt;
  std::fwrite(prompt.data(), 1, prompt.size(), consoleOut);
  std::fflush(consoleOut);
  std::string line;
  for (int c = std::getc(consoleIn); c != EOF && c != '\n'; c = std::getc(consoleIn)) {
    line.push_back(static_cast<char>(c));
  }
  // Only one trailing carriage return goes: "out\r\n" gives "out".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace marrowgate
