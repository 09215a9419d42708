#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"
#include "platform/interruption.h"
#include "platform/utf8_path.h"

namespace marrowgate {

namespace {

// mkstemp of the template `pattern`, made again when a signal cut it short;
// `candidate` is then the name it made.
int createUnique(const std::string& pattern, std::string* candidate) {
  int descriptor;
  do {
    *candidate = pattern;  // the call writes over the X's, even when it fails
    descriptor = mkstemp(candidate->data());
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

std::FILE* createUniqueBeside(const std::string& path, std::string* name) {
  std::string candidate;
  int descriptor = createUnique(path + ".XXXXXX", &candidate);
  if (descriptor < 0 && errno == ENAMETOOLONG) {
    // The name is as long as the file system takes: a short one beside it.
    const size_t slash = path.rfind('/');
    descriptor = createUnique(
        (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + ".mg-XXXXXX", &candidate);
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
  int result;
  do {
    result = lstat(path.c_str(), &status);
  } while (result != 0 && errno == EINTR);
  return result != 0 && errno == ENAMETOOLONG;
}

bool givePermissionsOf(const std::string& model, std::FILE* file) {
  struct stat status;
  int result;
  do {
    result = stat(model.c_str(), &status);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return errno == ENOENT;
  // The bits of who may read, write and run it; not set-user-id and the
  // like, which would hand the file's new owner another's rights.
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
  // Never waiting in the call itself, which a signal just before it could
  // not cut short.
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR && interruption() == 0);
  if (descriptor < 0) return nullptr;
  struct stat status;
  int result;
  do {
    result = ::fstat(descriptor, &status);
  } while (result != 0 && errno == EINTR);
  // A regular file never waits, whatever its flags say.
  bool ok = result == 0;
  if (ok && !S_ISREG(status.st_mode)) {
    // A FIFO's opening would have waited for a writer: this wait ends on a
    // stop, and a FIFO whose writer came and went reads as empty.
    ok = (!S_ISFIFO(status.st_mode) || awaitReadable(descriptor)) &&
         (result = ::fcntl(descriptor, F_GETFL)) != -1 &&
         ::fcntl(descriptor, F_SETFL, result & ~O_NONBLOCK) != -1;
  }
  std::FILE* file = ok ? fdopen(descriptor, "rb") : nullptr;
  if (file == nullptr) {
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return nullptr;
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace marrowgate
