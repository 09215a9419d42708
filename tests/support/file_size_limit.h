// FileSizeLimit lets this process's files grow to a given size while it
// lives, as a disk that fills up would: a write past that fails (EFBIG),
// whichever thread makes it, instead of the process being stopped.

#ifndef MARROWGATE_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_
#define MARROWGATE_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_

#include <sys/resource.h>

#include <csignal>

namespace marrowgate::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    signalBefore_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signalBefore_);
  }

  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_;
  void (*signalBefore_)(int);
};

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_
