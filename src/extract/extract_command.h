// marrowgate-extract's command line: `marrowgate-extract [options]
// CONTAINER...` extracts each container in turn, as marrowgate does, with
// the same outputs byte for byte, into the folder the user chooses.
//
// Exit status: 0 when every container was extracted whole, 1 otherwise (a
// container that failed, a wrong command line, a lost console).

#ifndef MARROWGATE_EXTRACT_EXTRACT_COMMAND_H_
#define MARROWGATE_EXTRACT_EXTRACT_COMMAND_H_

#include <cstdio>

namespace marrowgate {

// Runs marrowgate-extract on `argv`, the program name followed by its
// arguments: the lines go to `out`, complaints and the progress (when it is
// a terminal) to `err`.
int runExtractCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace marrowgate

#endif  // MARROWGATE_EXTRACT_EXTRACT_COMMAND_H_
