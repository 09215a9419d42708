/*
 * Looks files up by descriptor, stream or name with the stat family of calls and turns the result
 * into FileFacts. The lookups share one conversion, so facts taken from a name and from an open
 * file can be compared.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_identity.h"

namespace marrowgate {

namespace {

FileFacts factsOfStatus(const struct stat& status) {
  FileFacts facts;
  facts.identity.device = static_cast<uint64_t>(status.st_dev);
  facts.identity.file = static_cast<uint64_t>(status.st_ino);
  if (S_ISREG(status.st_mode)) {
    facts.kind = FileKind::kRegular;
  } else if (S_ISDIR(status.st_mode)) {
    facts.kind = FileKind::kDirectory;
  } else if (S_ISLNK(status.st_mode)) {
    // Seen only through lstat(), since stat() follows the link.
    facts.kind = FileKind::kSymbolicLink;
  } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
    facts.kind = FileKind::kDevice;
  } else if (S_ISFIFO(status.st_mode)) {
    facts.kind = FileKind::kPipe;
  }
  // Kinds not tested above, such as sockets, keep kOther.
  facts.size = static_cast<uint64_t>(status.st_size);
  // Nanoseconds in one number: 5 s and 7 ns give 5,000,000,007.
  facts.modified = static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
                   static_cast<uint64_t>(status.st_mtim.tv_nsec);
  facts.links = static_cast<uint64_t>(status.st_nlink);
  return facts;
}

}  // namespace

std::optional<FileFacts> factsOf(int descriptor) {
  struct stat status;
  int result;
  do {
    // A call interrupted by a signal is repeated; other errors give nothing.
    result = fstat(descriptor, &status);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return std::nullopt;
  return factsOfStatus(status);
}

std::optional<FileFacts> factsAt(const std::string& name, bool followLinks) {
  struct stat status;
  int result;
  do {
    result = followLinks ? stat(name.c_str(), &status) : lstat(name.c_str(), &status);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return std::nullopt;
  return factsOfStatus(status);
}

// Bytes still in the stream's buffer are not yet in the size.
std::optional<FileFacts> factsOf(std::FILE* file) { return factsOf(fileno(file)); }

}  // namespace marrowgate
