// The parts of a path, as the system separates them: a name in a folder.
// POSIX separates with "/" alone; Windows with "/" or "\", and a drive
// ("C:") ends a folder too.

#ifndef MARROWGATE_PLATFORM_PATH_NAMES_H_
#define MARROWGATE_PLATFORM_PATH_NAMES_H_

#include <string>
#include <string_view>

namespace marrowgate {

// The last part of `path`, the file's own name: "b.ms" of "a/b.ms".
std::string_view fileNameOf(std::string_view path);

// The path of the file `name` in `folder`: "out/b.ms" of "out" and "b.ms",
// with no second separator when `folder` ends in one.
std::string pathInFolder(std::string_view folder, std::string_view name);

// `path` in the form two paths of the same file by name compare equal in:
// as it is on POSIX; on Windows, whose names ignore the case of letters,
// with "/" as "\\" and ASCII letters in lower case.
std::string comparablePath(std::string_view path);

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_PATH_NAMES_H_
