/*
 * Checks the argument reader, the help text and the message lines of the companion programs
 * against literal expected results. The reading tests go through read(), which puts a program name
 * in front of the arguments and parses them by kTable. Options come back as row numbers of that
 * table, so the tests compare them with the Row constants. Complaints and help are compared as
 * whole strings, so a change of wording or spacing shows up here.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marrowgate {
namespace {

// The values are positions in kTable, so both must keep the same order. The enum is unscoped so
// that its names convert to the size_t that has(), value() and GivenOption take.
enum Row : size_t { kOutputDir, kOnly, kJson, kReplace };

// Only --replace sets repeatable, which is what makes a second --output-dir an error. The line
// break in the help of --only exercises the indented continuation line.
constexpr OptionSpec kTable[] = {
    {"--output-dir", "-d", "DIR", "write the outputs into the folder DIR"},
    {"--only", "", "LIST", "write only the outputs in LIST,\nsuch as 0,3"},
    {"--json", "", "", "print JSON"},
    {"--replace", "", "N=FILE", "replace stream N", true},
};

// The vector is taken by value because the program name is inserted into it. It ends with this
// call, while the CommandLine returned holds its own strings.
CommandLine read(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "program");
  return readCommandLine(kTable, static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLineTest, ReadsOptionsAndOperandsInOrder) {
  struct Case {
    std::vector<const char*> arguments;
    std::vector<GivenOption> options;
    std::vector<std::string> operands;
  } cases[] = {
      {{"a", "-d", "out", "b"}, {{kOutputDir, "out"}}, {"a", "b"}},
      {{"--output-dir=out", "a"}, {{kOutputDir, "out"}}, {"a"}},
      {{"--output-dir", "out"}, {{kOutputDir, "out"}}, {}},
      // A value may be empty, or look like an option, or hold '='.
      {{"--only=", "--replace", "-x=y"}, {{kOnly, ""}, {kReplace, "-x=y"}}, {}},
      {{"--replace", "1=a", "--json", "--replace=2=b"},
       {{kReplace, "1=a"}, {kJson, ""}, {kReplace, "2=b"}},
       {}},
      // "-" is an operand; "--" ends the options.
      {{"-", "--", "--json", "-d"}, {}, {"-", "--json", "-d"}},
  };
  for (const Case& c : cases) {
    // front() needs at least one argument, so a case with an empty list cannot be added here.
    SCOPED_TRACE(c.arguments.front());
    const CommandLine line = read(c.arguments);
    ASSERT_TRUE(line.ok()) << line.complaint;
    // This must stop the test on a mismatch, since the loop below indexes line.options by the
    // expected count.
    ASSERT_EQ(line.options.size(), c.options.size());
    for (size_t i = 0; i < c.options.size(); ++i) {
      EXPECT_EQ(line.options[i].option, c.options[i].option) << i;
      EXPECT_EQ(line.options[i].value, c.options[i].value) << i;
    }
    EXPECT_EQ(line.operands, c.operands);
  }
  // A repeated option is read back through values(), one given once through value().
  const CommandLine line = read({"--replace", "1=a", "--replace", "2=b", "-d", "x"});
  EXPECT_EQ(line.values(kReplace), (std::vector<std::string>{"1=a", "2=b"}));
  EXPECT_EQ(line.value(kOutputDir), "x");
  EXPECT_TRUE(line.has(kOutputDir));
  EXPECT_FALSE(line.has(kJson));
}

// A missing value is reported under the spelling that was typed, with the value's name from the
// table. Both spellings of an option count as the same row, so -d followed by --output-dir is a
// duplicate. Control bytes come out as visible text: the escape byte as the four characters \x1b.
TEST(CommandLineTest, SaysWhatIsWrongWithNamesEscaped) {
  const struct {
    std::vector<const char*> arguments;
    const char* complaint;
  } cases[] = {
      {{"a", "--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--bogus=1"}, "unknown option --bogus=1"},
      {{"--\x1b[2J\n"}, "unknown option --\\x1b[2J\\n"},
      {{"-d"}, "-d needs a value (DIR)"},
      {{"a", "--only"}, "--only needs a value (LIST)"},
      {{"--json=yes"}, "--json takes no value"},
      {{"--help=1"}, "--help takes no value"},
      {{"-d", "a", "--output-dir", "b"}, "--output-dir is given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.complaint);
    const CommandLine line = read(c.arguments);
    EXPECT_FALSE(line.ok());
    EXPECT_EQ(line.complaint, c.complaint);
  }
}

// What follows would be a complaint by itself, an unknown option or a -d without its value, so
// ok() shows that it was not looked at.
TEST(CommandLineTest, HelpAndVersionEndTheReading) {
  for (const char* help : {"-h", "--help"}) {
    const CommandLine line = read({"a", help, "--bogus"});
    EXPECT_TRUE(line.ok()) << line.complaint;
    EXPECT_TRUE(line.help);
    EXPECT_FALSE(line.version);
  }
  const CommandLine line = read({"--version", "-d"});
  EXPECT_TRUE(line.ok()) << line.complaint;
  EXPECT_TRUE(line.version);
  // An unknown option before them is what is said.
  EXPECT_EQ(read({"--bogus", "--help"}).complaint, "unknown option --bogus");
}

// The widest left part, "-d, --output-dir DIR", has 20 characters; with an indent of two and a gap
// of two, the help starts after 24.
TEST(CommandLineTest, HelpListsEveryOptionInOneColumn) {
  EXPECT_EQ(optionsHelp(kTable),
            "options:\n"
            "  -d, --output-dir DIR  write the outputs into the folder DIR\n"
            "  --only LIST           write only the outputs in LIST,\n"
            "                        such as 0,3\n"
            "  --json                print JSON\n"
            "  --replace N=FILE      replace stream N\n"
            "  -h, --help            print this help and exit\n"
            "  --version             print the version and exit\n");
  // A row too wide for the column puts its help on the next line.
  constexpr OptionSpec kWide[] = {{"--like", "", "reference.mediastream_s", "lay it out"}};
  // The left part of --like has 30 characters and does not widen the column. "-h, --help" sets it
  // instead: 2 + 10 + 2 = 14 spaces before the help.
  EXPECT_EQ(optionsHelp(kWide),
            "options:\n"
            "  --like reference.mediastream_s\n"
            "              lay it out\n"
            "  -h, --help  print this help and exit\n"
            "  --version   print the version and exit\n");
}

// Both kinds of slash end a folder, and the .exe ending goes in either case. A path with no file
// name gives the fallback.
TEST(CommandLineTest, ProgramNameIsTheFileName) {
  const struct {
    const char* argv0;
    const char* name;
  } cases[] = {
      {"marrowgate-info", "marrowgate-info"},
      {"build/dev/marrowgate-info", "marrowgate-info"},
      {"C:\\Tools\\Marrowgate\\marrowgate-extract.exe", "marrowgate-extract"},
      {"Z:\\x\\MARROWGATE-PACK.EXE", "MARROWGATE-PACK"},
      {"dir/", "fallback"},
      {"", "fallback"},
      {"bad\nname", "bad\\nname"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(programName(c.argv0, "fallback"), c.name) << c.argv0;
  }
  EXPECT_EQ(outOfMemoryLine("marrowgate-pack"), "marrowgate-pack: out of memory");
  char buffer[64];
  EXPECT_EQ(outOfMemoryLine("marrowgate-pack", buffer), "marrowgate-pack: out of memory");
  // The whole line has 30 characters, so 20 bytes keep "marrowgate-pack: out" and leave no room
  // for a terminating null: the result is bounded by its length.
  char small[20];
  EXPECT_EQ(outOfMemoryLine("marrowgate-pack", small), "marrowgate-pack: out");
  EXPECT_EQ(usageComplaint("marrowgate-info", "usage: marrowgate-info X", "unknown option -x"),
            "marrowgate-info: unknown option -x\n"
            "usage: marrowgate-info X\n"
            "(marrowgate-info --help lists the options)");
}

}  // namespace
}  // namespace marrowgate
