// ProgressMeter shows, on a terminal, how far the reading of a container has
// come: one line, rewritten in place, with the percentage, the speed and the
// time left ("  43%  120.5 MB/s  0:12 left"), or the bytes read and the speed
// when the container's length is not known (a pipe). It stays silent for the
// first second, so that a small container shows nothing, and then rewrites
// the line four times a second, when it is looked at often enough.

#ifndef MARROWGATE_EXTRACT_PROGRESS_METER_H_
#define MARROWGATE_EXTRACT_PROGRESS_METER_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace marrowgate {

// The progress line for `doneBytes` of `totalBytes` (0: not known) read in
// `seconds`.
std::string progressText(uint64_t doneBytes, uint64_t totalBytes, double seconds);

class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // Shows the progress of reading `totalBytes` (0: not known) on
  // `terminal`; nowhere when it is nullptr.
  ProgressMeter(std::FILE* terminal, uint64_t totalBytes, Clock::time_point start = Clock::now())
      : terminal_(terminal), totalBytes_(totalBytes), start_(start), nextShow_(start + kQuiet) {}

  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // `doneBytes` have been read by `now`.
  void update(uint64_t doneBytes, Clock::time_point now = Clock::now()) {
    if (terminal_ != nullptr && now >= nextShow_) show(doneBytes, now);
  }

  // Takes the line away, so that the next line printed starts clean.
  void clear();

 private:
  static constexpr Clock::duration kQuiet = std::chrono::seconds(1);
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(250);

  void show(uint64_t doneBytes, Clock::time_point now);

  std::FILE* terminal_;
  uint64_t totalBytes_;
  Clock::time_point start_;
  Clock::time_point nextShow_;
  size_t shownLength_ = 0;  // of the line on the terminal; 0 when none is
};

}  // namespace marrowgate

#endif  // MARROWGATE_EXTRACT_PROGRESS_METER_H_
