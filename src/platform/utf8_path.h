// File names inside the program are UTF-8 on every system. Linux takes them
// as they are; Windows takes UTF-16 through its wide functions, since its
// narrow ones would go through the ANSI code page and lose every character
// that code page lacks.

#ifndef MARROWGATE_PLATFORM_UTF8_PATH_H_
#define MARROWGATE_PLATFORM_UTF8_PATH_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace marrowgate {

// Opens the file at the UTF-8 path `path` for reading in binary mode, with
// no stdio buffering (the caller reads in large blocks of its own). nullptr
// when it cannot be opened.
std::FILE* openForReading(const std::string& path);

// Creates a new file beside `path`, named `path` followed by a dot and six
// characters, under a name no file had, and opens it for writing in binary
// mode with the permissions any new file gets. Its name goes to `name`.
// When the last part of `path` is too long to take the seven characters
// more, the new file is `.mg-` and six characters in the same folder, so
// that it can still be renamed to `path` in one step. nullptr, with errno
// set, when it cannot be created.
std::FILE* createUniqueBeside(const std::string& path, std::string* name);

// Whether the last part of `path` is longer than a name in its folder can
// be (the file system's NAME_MAX), so that no file can ever be made there,
// as the system itself says when asked about the name.
bool nameTooLong(const std::string& path);

// Gives the open file `file` the permission bits (who may read, write and
// run it) of the file at `model`, when one is there, so that a file that
// replaces it keeps them. True when nothing is there; false, with errno set,
// when they cannot be read or given. Windows keeps no such bits: nothing to
// do there.
bool givePermissionsOf(const std::string& model, std::FILE* file);

// Renames the file `from` to `to`, replacing whatever file is at `to` in one
// step. False, with errno set, when it cannot.
bool renameReplacing(const std::string& from, const std::string& to);

// Removes the file `path`; false when it cannot.
bool removeFile(const std::string& path);

#ifdef _WIN32
// UTF-8 to UTF-16 and back. An invalid sequence becomes U+FFFD, so that a
// name which cannot be converted fails to open rather than naming another file.
std::wstring toUtf16(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);
#endif

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_UTF8_PATH_H_
