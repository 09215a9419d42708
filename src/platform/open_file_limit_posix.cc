#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>

#include "platform/open_file_limit.h"

namespace marrowgate {

size_t raiseOpenFileLimit(size_t wanted) {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
  const rlim_t target = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted
                            ? static_cast<rlim_t>(wanted)
                            : limit.rlim_max;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = target;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted) return wanted;
  return static_cast<size_t>(limit.rlim_cur);
}

void reserveDescriptorTable(size_t count) {
  if (count == 0 || count > INT_MAX) return;
  // A copy of standard error (kept taken from the start) at the highest
  // descriptor wanted: the table grows to hold it, and keeps its size once
  // the copy is closed.
  const int copy = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, static_cast<int>(count - 1));
  if (copy >= 0) ::close(copy);
}

}  // namespace marrowgate
