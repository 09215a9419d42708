// A console program started from Explorer (a double click, or files dropped
// on it) gets a console window of its own, which Windows closes the moment
// the program ends: whatever it printed would be gone before anyone could
// read it. Such a program therefore ends by asking for Enter in its window.
// A program started from a console (cmd, PowerShell, a script) shares that
// console with the shell, whose window stays open, and one started without
// a console has no window: both end at once, their output and exit status
// as they are.

#ifndef MARROWGATE_PLATFORM_CONSOLE_WINDOW_H_
#define MARROWGATE_PLATFORM_CONSOLE_WINDOW_H_

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace marrowgate {

// Whether the console's window is the program's own, given how many
// processes are attached to the console, this one among them (0: no console).
inline bool consoleWindowIsOwn(unsigned long consoleProcesses) { return consoleProcesses == 1; }

// Writes the prompt to `consoleOut` and waits for Enter (a line, or the end)
// on `consoleIn`. Does nothing when either is nullptr: no wait without a prompt.
void waitForEnter(std::FILE* consoleIn, std::FILE* consoleOut);

// Waits for Enter in the program's own console window, on Windows, writing
// to the console itself and never to standard output, which may go
// elsewhere. Elsewhere a terminal's window belongs to its shell, and this
// does nothing.
void waitForEnterInOwnConsoleWindow();

// Writes `prompt` to `consoleOut` and reads the line typed on `consoleIn`,
// without its line end: empty when Enter alone was pressed or the input
// ended. Nothing when either is nullptr.
std::optional<std::string> askForLine(std::FILE* consoleIn, std::FILE* consoleOut,
                                      std::string_view prompt);

// Asks `prompt` in the program's own console window, on Windows, and
// returns the line typed there, in UTF-8; nothing elsewhere, or when the
// console is shared or there is none: no one may be there to answer.
std::optional<std::string> askInOwnConsoleWindow(std::string_view prompt);

}  // namespace marrowgate

#endif  // MARROWGATE_PLATFORM_CONSOLE_WINDOW_H_
