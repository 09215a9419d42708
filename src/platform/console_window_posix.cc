/*
 * Gives POSIX builds the call as an empty body, so that callers need no platform check.
 */
#include "platform/console_window.h"

namespace marrowgate {

void waitForEnterInOwnConsoleWindow() {}

}  // namespace marrowgate
