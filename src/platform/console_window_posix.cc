/*
 * Returns at once on POSIX systems, touching neither input nor output.
 */
#include "platform/console_window.h"

namespace marrowgate {

void waitForEnterInOwnConsoleWindow() {}

std::optional<std::string> askInOwnConsoleWindow(std::string_view) { return std::nullopt; }

}  // namespace marrowgate
