// Standard output and standard error carry the same bytes on every system:
// UTF-8 text with lines ended by a bare LF, whether they go to a file, a pipe
// or a console.

#ifndef MARROWGATE_PLATFORM_STANDARD_OUTPUT_H_
#define MARROWGATE_PLATFORM_STANDARD_OUTPUT_H_

namespace marrowgate {

// For the life of the program's run. On Windows it puts standard output and
// standard error in binary mode, where the C runtime would otherwise write
// every "\n" as CR LF, and switches a console window to UTF-8 so that it
// shows the bytes as written, restoring the console's own code page
// afterwards. Elsewhere it does nothing.
class StandardOutputSetup {
 public:
  StandardOutputSetup();
  ~StandardOutputSetup();

  StandardOutputSetup(const StandardOutputSetup&) = delete;
  StandardOutputSetup& operator=(const StandardOutputSetup&) = delete;

 private:
  [[maybe_unused]] unsigned consoleCodePage_ = 0;  // the console's code page to restore; 0 for none
};

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_STANDARD_OUTPUT_H_
