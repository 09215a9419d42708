// Every program's entry point is the platform's: main, or on Windows wmain,
// which alone receives the arguments in UTF-16 (main would get them in the
// ANSI code page, which cannot hold most names). Before the program runs it
// keeps the standard descriptors taken (standard_descriptors.h) and sets up
// standard output and error (standard_output.h); after, a program that
// caught a signal asking it to stop (interruption.h) ends as that signal
// would have ended it, so that a shell loop around it stops too. Before it
// ends, a program in a console window of its own (started from Explorer)
// waits for Enter (console_window.h).
//
// A program links the library marrowgate_entry and defines programMain.

#ifndef MARROWGATE_PLATFORM_PROGRAM_ENTRY_H_
#define MARROWGATE_PLATFORM_PROGRAM_ENTRY_H_

namespace marrowgate {

// The program itself, given its arguments in UTF-8 on every system; its
// result is the exit status.
int programMain(int argc, const char* const* argv);

namespace internal {
// Runs programMain in a process set up for it.
int runProgram(int argc, const char* const* argv);
}  // namespace internal

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_PROGRAM_ENTRY_H_
