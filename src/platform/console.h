// The tool's console: every message is one line on standard output, written
// as soon as it is printed, so that progress and errors show up in order
// even when the output is a pipe.
//
// A console that cannot be written to (a pipe whose reader has gone, a full
// disk, a closed descriptor) is lost: it is not written again, and the run
// goes on, since the outputs matter more than the messages; the caller asks
// lost() at the end. So is one whose reader takes nothing once a stop is
// asked (see interruption.h): the run then ends without waiting for it.

#ifndef MARROWGATE_PLATFORM_CONSOLE_H_
#define MARROWGATE_PLATFORM_CONSOLE_H_

#include <cstdio>
#include <string_view>

namespace marrowgate {

class Console {
 public:
  // A console on nullptr prints nothing. `out` has nothing buffered and a
  // descriptor (a file, pipe or terminal; not a stream in memory), and is
  // written through its descriptor alone from here on.
  explicit Console(std::FILE* out) : out_(out) {}

  // Writes `text` and a newline.
  void printLine(std::string_view text);

  // Whether a line could not be written.
  bool lost() const { return lost_; }

 private:
  std::FILE* out_;
  bool lost_ = false;
};

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_CONSOLE_H_
