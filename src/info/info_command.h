// marrowgate-info's command line:
// `marrowgate-info [--json] [--granules] in.mediastream_s` reports on the
// container, writing nothing but its report; --help and --version print
// their lines on standard output.
//
// Exit status: 0 when marrowgate would extract every stream ("Done!"), 1 when
// it would stop at an error, 2 when the command line is wrong, the input
// cannot be read or is an Ogg, WAVE or text file rather than a container
// (one line on standard error says which), the report cannot be written or
// memory runs out.

#ifndef MARROWGATE_INFO_INFO_COMMAND_H_
#define MARROWGATE_INFO_INFO_COMMAND_H_

#include <cstdio>

namespace marrowgate {

// Runs marrowgate-info on `argv`, the program name followed by its
// arguments; the report goes to `out`, complaints to `err`.
int runInfoCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace marrowgate

#endif  // MARROWGATE_INFO_INFO_COMMAND_H_
