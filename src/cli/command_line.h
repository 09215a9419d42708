// The command line of the companion programs (marrowgate-extract,
// marrowgate-info, marrowgate-pack), read by one grammar from each
// program's table of options, from which its --help is made too:
//
//   -h, --help and --version     built in: the program prints and exits 0
//   --name VALUE, --name=VALUE   an option that takes a value; a short
//   -n VALUE                     name takes it as the next argument
//   --                           ends the options: what follows is operands
//   -                            an operand (standard input, for some)
//
// Anything else that starts with '-' is an unknown option. What is wrong is
// said in one complaint, with every name from the command line escaped; the
// program prints it and exits with kExitUsage.
//
// marrowgate itself keeps its own command line: one container, no option.

#ifndef MARROWGATE_CLI_COMMAND_LINE_H_
#define MARROWGATE_CLI_COMMAND_LINE_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marrowgate {

// The exit status of every companion program.
constexpr int kExitSuccess = 0;  // a whole run
constexpr int kExitFailure = 1;  // a run that failed, or a request refused
constexpr int kExitUsage = 2;    // a command line the program cannot parse

// One row of a program's table of options.
struct OptionSpec {
  std::string_view name;       // "--output-dir"
  std::string_view shortName;  // "-d", or empty
  std::string_view valueName;  // "DIR" when it takes a value, empty for a flag
  std::string_view help;       // what --help says of it; '\n' starts a line
  bool repeatable = false;     // may be given more than once
};

// An option as given, by its row in the table.
struct GivenOption {
  size_t option;
  std::string value;  // empty for a flag
};

struct CommandLine {
  bool help = false;
  bool version = false;
  std::vector<GivenOption> options;   // in the order given
  std::vector<std::string> operands;  // in the order given
  std::string complaint;              // why it cannot be read; empty when it can

  bool ok() const { return complaint.empty(); }
  // Whether row `option` was given.
  bool has(size_t option) const;
  // The value of row `option`, given once; empty when it was not given.
  std::string value(size_t option) const;
  // Every value of row `option`, in the order given.
  std::vector<std::string> values(size_t option) const;
};

// Reads `argv` (after the program's name) by `table`. --help (-h) or
// --version ends the reading: the rest is not looked at.
CommandLine readCommandLine(std::span<const OptionSpec> table, int argc, const char* const* argv);

// The "options:" part of --help: a line for each row of `table`, and for
// --help and --version, the help text aligned in one column.
std::string optionsHelp(std::span<const OptionSpec> table);

// The name a program's usage shows: `argv0`'s file name, without the
// folders it was started from or a Windows ".exe".
std::string programName(std::string_view argv0, std::string_view fallback);

// The lines every companion prints in its own name.
std::string complaintLine(std::string_view program, std::string_view message);
std::string outOfMemoryLine(std::string_view program);
// The same, built in `buffer` without taking memory, for where it has run
// out; cut short to fit.
std::string_view outOfMemoryLine(std::string_view program, std::span<char> buffer);
// What it prints for a command line it cannot read: the complaint, the
// usage, and where the options are listed.
std::string usageComplaint(std::string_view program, std::string_view usage,
                           std::string_view complaint);

}  // namespace marrowgate

#endif  // MARROWGATE_CLI_COMMAND_LINE_H_
