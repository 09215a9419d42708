// The parts of a path, as the system separates them: a name in a folder.
// POSIX separates with "/" alone; Windows with "/" or "\", and a drive
// ("C:") ends a folder too. And how names are compared there.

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

// The folder part of `path`, as written before the file's own name: "a/" of
// "a/b.ms", "" of "b.ms".
inline std::string_view folderOf(std::string_view path) {
  return path.substr(0, path.size() - fileNameOf(path).size());
}

// `name`, a file's own name, with its letters in one case, so that two names
// a file system that ignores case takes for one compare equal: on POSIX the
// letters of ASCII, Latin-1, Greek and Cyrillic, each to its small letter;
// on Windows every letter, to its capital by the system's own table, the
// one its file systems compare names by.
std::string caseFoldedName(std::string_view name);

// Whether the file system of `folder` ("" for the working folder) takes
// names that differ only in the case of their letters for one name. Always
// on Windows. Elsewhere the folder is asked: a file of the program's own,
// its name in small letters, is created there for a moment and looked up
// in capitals; false when that cannot be done.
bool namesFoldCase(const std::string& folder);

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_PATH_NAMES_H_
