// FileIdentity tells whether two names, or a name and an open file, are the
// same file: on POSIX systems by device and inode number, on Windows by volume
// serial number and file index. A path says only where a file was found; the
// identity stays with the file when it is renamed, replaced or reached
// through a link.

#ifndef MARROWGATE_PLATFORM_FILE_IDENTITY_H_
#define MARROWGATE_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace marrowgate {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;

  // Ordered, so that a run can keep a set of them.
  auto operator<=>(const FileIdentity&) const = default;
};

// What stands at a name.
enum class FileKind { kRegular, kDirectory, kSymbolicLink, kDevice, kPipe, kOther };

// What the program needs to know of a file before it writes to it.
struct FileFacts {
  FileIdentity identity;
  FileKind kind = FileKind::kOther;
  // A regular file, not a directory, FIFO, device or link.
  bool regular() const { return kind == FileKind::kRegular; }
  // The file's length and last modification: a file that takes the place
  // of a removed one may get its identity too, but hardly these.
  uint64_t size = 0;
  uint64_t modified = 0;  // in the system's own units
  uint64_t links = 0;     // the names it has: 0 once it was removed
};

// The facts of the open file `descriptor`; nothing when the system cannot say.
std::optional<FileFacts> factsOf(int descriptor);
// The facts of the open file `file`.
std::optional<FileFacts> factsOf(std::FILE* file);

// The facts of the file at `name`, through a symbolic link there when
// `followLinks`, else of the link itself; nothing when nothing is there.
std::optional<FileFacts> factsAt(const std::string& name, bool followLinks);

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_FILE_IDENTITY_H_
