#include "extract/progress_meter.h"

#include <cinttypes>

namespace marrowgate {

namespace {

constexpr double kMegabyte = 1e6;

std::string formatted(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// "0:12", "61:05": minutes and seconds.
std::string minutesAndSeconds(double seconds) {
  // Rounds to the nearest second: 11.6 becomes 12, shown as "0:12".
  const auto whole = static_cast<uint64_t>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof(text), "%" PRIu64 ":%02" PRIu64, whole / 60, whole % 60);
  return text;
}

}  // namespace

// The speed is the average since the start: 50 MB of 200 MB in 5 seconds gives " 25%  10.0 MB/s
// 0:15 left".
std::string progressText(uint64_t doneBytes, uint64_t totalBytes, double seconds) {
  const double rate = seconds > 0 ? static_cast<double>(doneBytes) / seconds : 0;
  std::string text;
  if (totalBytes > 0) {
    // Capped so that the percentage stops at 100 and the unsigned subtraction below cannot wrap.
    const uint64_t done = doneBytes < totalBytes ? doneBytes : totalBytes;
    text =
        formatted("%3.0f%%", 100.0 * static_cast<double>(done) / static_cast<double>(totalBytes));
    text += formatted("  %.1f MB/s", rate / kMegabyte);
    // Without a speed there is no time left to work out.
    if (rate > 0) {
      text += "  " + minutesAndSeconds(static_cast<double>(totalBytes - done) / rate) + " left";
    }
  } else {
    text = formatted("%.1f MB read", static_cast<double>(doneBytes) / kMegabyte);
    text += formatted("  %.1f MB/s", rate / kMegabyte);
  }
  return text;
}

void ProgressMeter::show(uint64_t doneBytes, Clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::string text = progressText(doneBytes, totalBytes_, seconds);
  // Spaces cover what is left of a longer line before.
  const size_t cover = shownLength_ > text.size() ? shownLength_ - text.size() : 0;
  std::fprintf(terminal_, "\r%s%*s", text.c_str(), static_cast<int>(cover), "");
  std::fflush(terminal_);
  shownLength_ = text.size();
  // Kept to the beat rather than to this look: looks that come at blocks
  // read, a little more often than the beat, still show four lines a second.
  nextShow_ += kInterval;
  if (nextShow_ <= now) nextShow_ = now + kInterval;
}

void ProgressMeter::clear() {
  // Also covers a null terminal, on which nothing is ever shown.
  if (shownLength_ == 0) return;
  std::fprintf(terminal_, "\r%*s\r", static_cast<int>(shownLength_), "");
  std::fflush(terminal_);
  shownLength_ = 0;
}

}  // namespace marrowgate
