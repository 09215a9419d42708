// marrowgate-extract's command line: `marrowgate-extract [options]
// CONTAINER|FOLDER...` extracts each container in turn, as marrowgate does,
// with the same outputs byte for byte, into the folder the user chooses; of
// a folder, every container in it and its subfolders.
//
// Exit status: 0 when every container was extracted whole, 1 otherwise (a
// container that failed or was refused, a lost console), 2 for a command
// line it cannot read (cli/command_line.h).

#ifndef MARROWGATE_EXTRACT_EXTRACT_COMMAND_H_
#define MARROWGATE_EXTRACT_EXTRACT_COMMAND_H_

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace marrowgate {

// Asks the person at the program's own console window `prompt`, and
// returns the line typed; nothing when no one can be asked
// (platform/console_window.h).
using FolderQuestion = std::function<std::optional<std::string>(std::string_view prompt)>;

// Runs marrowgate-extract on `argv`, the program name followed by its
// arguments: the lines go to `out`, complaints and the progress (when it is
// a terminal) to `err`. When an output cannot be created, `ask` (when set)
// is asked for a folder to put the outputs in instead.
int runExtractCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                      const FolderQuestion& ask = nullptr);

}  // namespace marrowgate

#endif  // MARROWGATE_EXTRACT_EXTRACT_COMMAND_H_
