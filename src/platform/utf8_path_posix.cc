#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/utf8_path.h"

namespace marrowgate {

std::FILE* createUniqueBeside(const std::string& path, std::string* name) {
  std::string candidate = path + ".XXXXXX";
  int descriptor = mkstemp(candidate.data());
  if (descriptor < 0 && errno == ENAMETOOLONG) {
    // The name is as long as the file system takes: a short one beside it.
    const size_t slash = path.rfind('/');
    candidate = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + ".mg-XXXXXX";
    descriptor = mkstemp(candidate.data());
  }
  if (descriptor < 0) return nullptr;
  // mkstemp makes the file private; the output gets what any new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  std::FILE* file = nullptr;
  if (fchmod(descriptor, 0666 & ~mask) != 0 || (file = fdopen(descriptor, "wb")) == nullptr) {
    const int error = errno;
    close(descriptor);
    std::remove(candidate.c_str());
    errno = error;
    return nullptr;
  }
  *name = std::move(candidate);
  return file;
}

bool nameTooLong(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) != 0 && errno == ENAMETOOLONG;
}

bool givePermissionsOf(const std::string& model, std::FILE* file) {
  struct stat status;
  if (stat(model.c_str(), &status) != 0) return errno == ENOENT;
  // The bits of who may read, write and run it; not set-user-id and the
  // like, which would hand the file's new owner another's rights.
  int result;
  do {
    result = fchmod(fileno(file), status.st_mode & 0777);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool renameReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

std::FILE* openForReading(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace marrowgate
