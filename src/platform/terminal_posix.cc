/*
 * Asks isatty about the descriptor under the stream; 1 means terminal.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace marrowgate {

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

}  // namespace marrowgate
