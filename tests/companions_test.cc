// The command line the three companion programs share (cli/command_line.h):
// one table of cases run on each of marrowgate-extract, marrowgate-info and
// marrowgate-pack, as real processes (under Wine and qemu too), so that a
// program that parses on its own again shows at once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fault_harness.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

struct Companion {
  const char* name;
  ProgramUnderTest program;
  // A command line that names an option's value with "=", and one whose
  // option lacks its value, with the complaint's words.
  std::vector<std::string> withEquals;
  std::vector<std::string> missingValue;
  std::string missingComplaint;
};

std::vector<Companion> companions() {
  return {
      {"marrowgate-extract",
       companionUnderTest(MARROWGATE_EXTRACTOR, "marrowgate-extract"),
       {"--only=0", "missing.ms"},
       {"missing.ms", "-d"},
       "-d needs a value (DIR)"},
      {"marrowgate-info", companionUnderTest(MARROWGATE_INFO, "marrowgate-info"), {}, {}, ""},
      {"marrowgate-pack",
       companionUnderTest(MARROWGATE_PACKER, "marrowgate-pack"),
       {"--output=out.ms", "missing.ogg"},
       {"missing.ogg", "-o"},
       "-o needs a value (out.mediastream_s)"},
  };
}

TEST(CompanionsTest, ShareOneCommandLine) {
  for (const Companion& companion : companions()) {
    SCOPED_TRACE(companion.name);
    const std::string name = companion.name;
    Folder folder;
    auto runWith = [&](const std::vector<std::string>& arguments) {
      std::vector<std::string> command = companion.program.command;
      command.insert(command.end(), arguments.begin(), arguments.end());
      return runProcess(command, folder.path().string());
    };

    // Help and version on standard output, status 0, under the program's
    // own name whatever path it was started by.
    const ProcessResult help = runWith({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.standardError, "");
    EXPECT_TRUE(help.standardOutput.starts_with("usage: " + name + " ")) << help.standardOutput;
    for (const char* row : {"\n  -h, --help ", "\n  --version "}) {
      EXPECT_NE(help.standardOutput.find(row), std::string::npos) << row;
    }
    EXPECT_NE(help.standardOutput.find("\nExit status: 0 "), std::string::npos);
    EXPECT_EQ(runWith({"-h", "--bogus"}).standardOutput, help.standardOutput);
    const ProcessResult version = runWith({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.standardOutput, name + " " MARROWGATE_VERSION "\n");

    // What cannot be read is named, escaped, before the usage: status 2.
    struct Wrong {
      std::vector<std::string> arguments;
      std::string complaint;
    };
    std::vector<Wrong> wrong = {
        {{"--bogus", "a.ms"}, "unknown option --bogus"},
        {{"a.ms", "-\x1b[2J"}, "unknown option -\\x1b[2J"},
        {{"--json=yes", "a.ms"}, "--json takes no value"},
    };
    if (!companion.missingValue.empty()) {
      wrong.push_back({companion.missingValue, companion.missingComplaint});
    }
    for (const Wrong& c : wrong) {
      SCOPED_TRACE(c.complaint);
      const ProcessResult result = runWith(c.arguments);
      EXPECT_EQ(result.exitStatus, 2);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_TRUE(result.standardError.starts_with(name + ": " + c.complaint + "\nusage: " + name))
          << result.standardError;
      EXPECT_TRUE(result.standardError.ends_with("(" + name + " --help lists the options)\n"))
          << result.standardError;
    }

    // "--" ends the options, and "--name=value" is an option's value: the
    // runs below fail on their missing files, not on their command lines.
    std::vector<std::vector<std::string>> readable = {{"--", "-missing"}};
    if (name == "marrowgate-pack") readable.front() = {"-o", "out.ms", "--", "-missing.ogg"};
    if (!companion.withEquals.empty()) readable.push_back(companion.withEquals);
    for (const std::vector<std::string>& arguments : readable) {
      SCOPED_TRACE(arguments.back());
      const ProcessResult result = runWith(arguments);
      EXPECT_NE(result.exitStatus, 0);
      EXPECT_EQ(result.standardError.find("usage: "), std::string::npos) << result.standardError;
      EXPECT_NE((result.standardError + result.standardOutput).find(arguments.back()),
                std::string::npos)
          << "the missing file named";
    }
  }
}

}  // namespace
}  // namespace marrowgate::test
