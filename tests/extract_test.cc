// marrowgate-extract run as a real process: its outputs are marrowgate's,
// byte for byte, wherever they go; many containers in one run, a broken one
// named with info's words while the rest are extracted; --only, clashing
// names, progress, --json, help and version.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/broken_containers.h"
#include "support/container_builder.h"
#include "support/fault_harness.h"
#include "support/info_words.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Checks the extractor against a reference instead of stored results: a test builds containers,
// runs the extractor on them in a folder, and runs marrowgate on the same bytes in a folder of its
// own. The files, printed lines and exit status expected are then put together from that second
// run, and the words for a broken container come from marrowgate-info. extract() starts the
// program under test, marrowgateOutputs() and infoWords() ask the references, and sameFiles()
// compares maps of name to bytes. The terminal test alone starts the program by hand, because it
// needs a pseudo-terminal and an input it can pause.
const ProgramUnderTest& extractor() {
  // Looked up on the first call and kept for the whole process, so that the reference handed out
  // stays valid and the tests share one command. The program's path is the last word of that
  // command; an emulator may stand before it.
  static const ProgramUnderTest program =
      companionUnderTest(MARROWGATE_EXTRACTOR, "marrowgate-extract");
  return program;
}

// marrowgate itself, native: the judge of what extract writes.
const char* const kMarrowgate = MARROWGATE_BINARY;

// Looks at the last word because a command that runs through an emulator begins with the
// emulator's name.
bool windowsProgram() { return extractor().command.back().ends_with(".exe"); }

// The path the program under test makes of `name` in `folder`.
std::string inFolder(const std::string& folder, const std::string& name) {
  // Needed only for paths the program joins itself. A container's name is expected back just as it
  // was given, so "disc/x.ms" keeps its slash even where outputs are expected as "out\...".
  return folder + (windowsProgram() ? "\\" : "/") + name;
}

// Runs with `folder` as the working directory, so relative arguments name files in it and the
// messages expected can be written without the folder's own path.
ProcessResult extract(const Folder& folder, const std::vector<std::string>& arguments) {
  // A copy: the arguments are added to it, and the command shared through extractor() must stay as
  // it is.
  std::vector<std::string> command = extractor().command;
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runProcess(command, folder.path().string());
}

// Every regular file in `folder` (not in its subfolders) by name.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // Skips folders, such as "out" or a folder that was put at an output's name, which cannot be
    // read as files.
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = readFile(entry.path().string());
    }
  }
  return files;
}

// Whether `files` are `expected`, by name and bytes; says which differ
// rather than printing every byte.
testing::AssertionResult sameFiles(const std::map<std::string, std::string>& files,
                                   const std::map<std::string, std::string>& expected) {
  // Two passes are needed: the first finds expected files that are missing or differ, the second
  // finds extra ones. With a and b expected but b and c there, b being equal, it says " a missing;
  // c not expected;".
  std::string differences;
  for (const auto& [name, bytes] : expected) {
    const auto file = files.find(name);
    if (file == files.end()) {
      differences += " " + name + " missing;";
    } else if (file->second != bytes) {
      differences += " " + name + " differs (" + std::to_string(file->second.size()) + " bytes, " +
                     std::to_string(bytes.size()) + " expected);";
    }
  }
  for (const auto& [name, bytes] : files) {
    if (!expected.contains(name)) differences += " " + name + " not expected;";
  }
  if (differences.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the files differ:" << differences;
}

// What marrowgate writes of `container`: its outputs by name (as
// NAME_N.ogg), and its exit status.
struct Extraction {
  std::map<std::string, std::string> outputs;
  // Stays -1 until a run has set it, so that an Extraction never filled in cannot pass for a
  // success.
  int exitStatus = -1;
};
// The container gets a folder to itself, so whatever else lies there after the run counts as
// output, a stray file included.
Extraction marrowgateOutputs(const std::string& name, const std::string& container) {
  Folder folder;
  writeFile(folder / name, container);
  Extraction extraction;
  // The name is passed without a folder, so the outputs are keyed by bare file names, as filesIn()
  // gives them for the extractor's folder.
  extraction.exitStatus = runProcess({kMarrowgate, name}, folder.path().string()).exitStatus;
  extraction.outputs = filesIn(folder.path());
  extraction.outputs.erase(name);
  return extraction;
}

// marrowgate-info's words for how `container` ends: its message and where.
std::string infoWords(const std::string& container) {
  return infoWordsOf(MARROWGATE_INFO, container);
}

std::string sample() {
  return readFile(std::string(MARROWGATE_SAMPLES) + "/arpeggio.mediastream_s");
}

// Two streams, their records interleaved, with header and filler words.
std::string decorated() {
  ContainerBuilder container;
  // Pages 0 to 12 of each stream come in a run of their own, with filler between the two runs; the
  // loop below goes on at page 13.
  container.pages(0x10, 0, 13, 30).filler(0x1234, 0x0005).pages(0x20, 0, 13, 20);
  // The streams alternate for pages 13 to 19. Stream 0x20 then has its 20 pages, and 0x10 goes on
  // alone to page 29.
  for (uint32_t i = 13; i < 30; ++i) {
    Record record = streamPage(0x10, i, 30);
    record.word20 = i;
    container.add(record);
    if (i < 20) container.add(streamPage(0x20, i, 20));
  }
  return container.bytes();
}

// Outputs numbered after `name` in `files`, renamed as marrowgate names
// them after `as`.
std::map<std::string, std::string> outputsOf(const std::map<std::string, std::string>& files,
                                             const std::string& name, const std::string& as) {
  std::map<std::string, std::string> outputs;
  for (const auto& [file, bytes] : files) {
    // A name that is not an output of `name` gives no number, so one folder may hold several
    // containers and their outputs, and each container's outputs can still be picked out.
    if (const std::optional<size_t> number = outputNumber(file, name)) {
      outputs[outputPath(as, *number)] = bytes;
    }
  }
  return outputs;
}

// Each container is extracted twice: once beside itself, where it must fail, and once with -d,
// where it must succeed. The first run shows that the container's folder really refuses outputs,
// so the success of the second is due to -d.
TEST(ExtractTest, WritesMarrowgatesOutputsIntoTheFolderGiven) {
  const struct {
    const char* name;
    std::string container;
  } cases[] = {{"arpeggio.mediastream_s", sample()}, {"decorated.ms", decorated()}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Folder folder;
    // The container's folder takes no file: read-only where permissions
    // hold, and every output's name taken by a folder for a run as root.
    fs::create_directories(folder.path() / "disc");
    writeFile(folder / ("disc/" + std::string(test.name)), test.container);
    for (int i = 0; i < 3; ++i) {
      fs::create_directory(folder.path() / "disc" / outputPath(test.name, i));
    }
    // Only now, after the container and the blocking folders are in place: without write
    // permission nothing more could be created here.
    chmod((folder / "disc").c_str(), 0555);
    fs::create_directory(folder.path() / "out");

    const ProcessResult beside = extract(folder, {"disc/" + std::string(test.name)});
    EXPECT_EQ(beside.exitStatus, 1);
    EXPECT_NE(beside.standardOutput.find("failed: error creating"), std::string::npos);

    const ProcessResult result = extract(folder, {"-d", "out", "disc/" + std::string(test.name)});
    // Gives the write permission back, without which the folder's entries could not be deleted
    // except by root.
    chmod((folder / "disc").c_str(), 0755);
    const Extraction expected = marrowgateOutputs(test.name, test.container);
    // A reference run that failed would make the comparisons below meaningless, so the test stops
    // here.
    ASSERT_EQ(expected.exitStatus, 0);
    std::string lines = "Extracting disc/" + std::string(test.name) + "\n";
    // Outputs are numbered from 0 without gaps, so their count is enough to rebuild the lines in
    // order.
    for (size_t i = 0; i < expected.outputs.size(); ++i) {
      lines += "Writing Ogg to " + inFolder("out", outputPath(test.name, i)) + "\n";
    }
    EXPECT_EQ(result.standardOutput, lines + "1 container: 1 extracted\n");
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(sameFiles(filesIn(folder.path() / "out"), expected.outputs));
  }
}

TEST(ExtractTest, NamesABrokenContainerInInfosWordsAndGoesOn) {
  Folder folder;
  const std::vector<BrokenContainer> broken = brokenContainers();
  ASSERT_GE(broken.size(), 2u);
  const std::string cut = ContainerBuilder().stream(0x10, 20).stream(0x20, 20).cut(5).bytes();
  const struct {
    std::string name;
    std::string container;
  } containers[] = {{"a.ms", sample()},
                    {"b.ms", broken[1].container.bytes()},
                    {"c.ms", decorated()},
                    {"d.ms", cut}};
  std::vector<std::string> arguments;
  for (const auto& c : containers) {
    writeFile(folder / c.name, c.container);
    arguments.push_back(c.name);
  }
  arguments.push_back("missing.ms");
  const ProcessResult result = extract(folder, arguments);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError, "");

  const std::map<std::string, std::string> files = filesIn(folder.path());
  std::string lines;
  for (const auto& c : containers) {
    SCOPED_TRACE(c.name);
    const Extraction expected = marrowgateOutputs(c.name, c.container);
    // What was written is marrowgate's, whole or cut where it stopped.
    EXPECT_TRUE(sameFiles(outputsOf(files, c.name, c.name), expected.outputs));
    lines += "Extracting " + c.name + "\n";
    for (size_t i = 0; i < expected.outputs.size(); ++i) {
      lines += "Writing Ogg to " + outputPath(c.name, i) + "\n";
    }
    if (expected.exitStatus != 0) lines += c.name + " failed: " + infoWords(c.container) + "\n";
  }
  lines += "Extracting missing.ms\nmissing.ms failed: error opening missing.ms\n";
  // The count, and each failure again where it stays in view.
  std::string failures;
  for (size_t at = lines.find(" failed: "); at != std::string::npos;
       at = lines.find(" failed: ", at + 1)) {
    const size_t begin = lines.rfind('\n', at) + 1;
    failures += lines.substr(begin, lines.find('\n', at) + 1 - begin);
  }
  EXPECT_EQ(result.standardOutput,
            lines + "5 containers: 2 extracted, 3 failed (b.ms, d.ms, missing.ms)\n" + failures);
}

// The broken container has pages 0 to 13 of stream 0x20 and then page 15, so page 14 is absent.
// Choosing output 0 alone must still end in failure, although that output is whole: records of
// streams not chosen are checked as well.
TEST(ExtractTest, OnlyWritesTheOutputsChosenYetChecksEveryRecord) {
  // Stream 0x20, the second, breaks; the first is whole.
  const std::string brokenSecond = ContainerBuilder()
                                       .stream(0x10, 20)
                                       .pages(0x20, 0, 14, 20)
                                       .add(streamPage(0x20, 15, 20))
                                       .bytes();
  const struct {
    std::string only;
    std::string container;
    // Empty stands for all outputs marrowgate makes. The "0-5" case uses this: outputs 0 and 1 are
    // written, and the failure over output 5 is reported after them.
    std::vector<int> written;
    std::string failure;  // after "c.ms failed: "; empty when extracted
  } cases[] = {
      {"1", sample(), {1}, ""},
      {"0,1", sample(), {0, 1}, ""},
      {"0-5", decorated(), {}, "it has no output 5: it has 2 streams"},
      {"0", brokenSecond, {0}, infoWords(brokenSecond)},
      {"1", brokenSecond, {1}, infoWords(brokenSecond)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE("--only " + test.only + " " + test.failure);
    Folder folder;
    writeFile(folder / "c.ms", test.container);
    const ProcessResult result = extract(folder, {"--only", test.only, "c.ms"});
    // marrowgate extracts everything here; the outputs chosen are then picked from its result, so
    // a chosen output must equal the one a full run makes, even where it is cut short.
    const Extraction all = marrowgateOutputs("c.ms", test.container);
    std::map<std::string, std::string> expected;
    std::string lines = "Extracting c.ms\n";
    std::vector<int> written = test.written;
    if (written.empty()) {
      for (size_t i = 0; i < all.outputs.size(); ++i) written.push_back(static_cast<int>(i));
    }
    for (const int n : written) {
      const std::string name = outputPath("c.ms", static_cast<size_t>(n));
      // at() throws when marrowgate made no such output, where operator[] would quietly expect an
      // empty file.
      expected[name] = all.outputs.at(name);
      lines += "Writing Ogg to " + name + "\n";
    }
    if (test.failure.empty()) {
      lines += "1 container: 1 extracted\n";
    } else {
      // A container counts as failed, not extracted, even when outputs of it were written.
      lines += "c.ms failed: " + test.failure + "\n1 container: 0 extracted, 1 failed (c.ms)\n";
    }
    EXPECT_EQ(result.standardOutput, lines);
    EXPECT_EQ(result.exitStatus, test.failure.empty() ? 0 : 1);
    EXPECT_TRUE(sameFiles(outputsOf(filesIn(folder.path()), "c.ms", "c.ms"), expected));
  }
}

// Four ways to clash: equal file names sent to one folder by -d, one container given twice, and,
// without and with -d, a container whose own name is that of another's output. In the second case
// a/x.ms and b/x.ms do not clash with each other, since without -d each is extracted beside
// itself.
TEST(ExtractTest, RefusesOutputsThatWouldClashBeforeWritingAnything) {
  const struct {
    std::vector<std::string> arguments;
    std::string complaint;
  } cases[] = {
      {{"-d", "out", "a/x.ms", "b/x.ms"},
       "a/x.ms and b/x.ms would both be extracted to " + outputPattern(inFolder("out", "x.ms"))},
      {{"a/x.ms", "b/x.ms", "a/x.ms"}, "a/x.ms is given twice"},
      {{"a/x.ms", outputPath("a/x.ms", 1)},
       "the outputs of a/x.ms would overwrite " + outputPath("a/x.ms", 1)},
      {{"-d", "b", "a/x.ms", outputPath("b/x.ms", 0)},
       "the outputs of a/x.ms would overwrite " + outputPath("b/x.ms", 0)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.complaint);
    Folder folder;
    // All four files are made for each case, so that a refusal cannot come from a container that
    // is missing.
    for (const std::string& name : {std::string("a/x.ms"), std::string("b/x.ms"),
                                    outputPath("a/x.ms", 1), outputPath("b/x.ms", 0)}) {
      fs::create_directories((folder.path() / name).parent_path());
      writeFile(folder / name, sample());
    }
    fs::create_directory(folder.path() / "out");
    const ProcessResult result = extract(folder, test.arguments);
    EXPECT_EQ(result.exitStatus, 1);
    // Not even an "Extracting" line: the check covers all arguments before the first container is
    // begun.
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "marrowgate-extract: " + test.complaint +
                                        "\nmarrowgate-extract: nothing was written\n");
    EXPECT_TRUE(fs::is_empty(folder.path() / "out"));
    // Each folder was given two files, x.ms and one named like an output, so a third would be an
    // output written in spite of the refusal.
    EXPECT_EQ(filesIn(folder.path() / "a").size(), 2u);
    EXPECT_EQ(filesIn(folder.path() / "b").size(), 2u);
  }
}

// Whether names in `folder` that differ in case alone reach one file, as
// the program under test sees them: Windows' always do, Wine's too.
bool namesFoldCaseIn(const fs::path& folder) {
  if (windowsProgram()) return true;
  writeFile((folder / "probe").string(), "");
  std::error_code error;
  const bool folds = fs::equivalent(folder / "probe", folder / "PROBE", error);
  fs::remove(folder / "probe");
  return folds;
}

// Two outputs whose names differ in case alone are one file where case is
// ignored: the run is refused before anything is written, as for names
// that are the same; where case is kept, both are extracted. Windows folds
// ASCII letters in its names' text already; the others, as in "Été", by
// its own table.
TEST(ExtractTest, RefusesOutputsWhoseNamesDifferInCaseAloneWhereCaseIsIgnored) {
  const struct {
    std::string first, second;
  } cases[] = {
      {"Music.ms", "music.ms"}, {"\xC3\x89t\xC3\xA9.ms", "\xC3\xA9T\xC3\x89.ms"},  // Été, éTÉ
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.first);
    Folder folder;
    fs::create_directories(folder.path() / "d1");
    fs::create_directories(folder.path() / "d2");
    fs::create_directory(folder.path() / "out");
    writeFile(folder / ("d1/" + test.first), sample());
    writeFile(folder / ("d2/" + test.second), decorated());
    const bool folds = namesFoldCaseIn(folder.path() / "out");
    const ProcessResult result =
        extract(folder, {"-d", "out", "d1/" + test.first, "d2/" + test.second});
    EXPECT_EQ(folder.names(), (std::set<std::string>{"d1", "d2", "out"}));
    if (folds) {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_TRUE(result.standardError.starts_with("marrowgate-extract: d1/" + test.first +
                                                   " and d2/" + test.second +
                                                   " would both be extracted to "))
          << result.standardError;
      EXPECT_TRUE(result.standardError.ends_with("\nmarrowgate-extract: nothing was written\n"))
          << result.standardError;
      EXPECT_TRUE(fs::is_empty(folder.path() / "out"));
      continue;
    }
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    std::map<std::string, std::string> expected = marrowgateOutputs(test.first, sample()).outputs;
    expected.merge(marrowgateOutputs(test.second, decorated()).outputs);
    EXPECT_TRUE(sameFiles(filesIn(folder.path() / "out"), expected));
  }
}

// An output is never created over a file the run owns, whatever name
// reaches it: a container given ("./", a symbolic link, "..") or an output
// this run wrote already (through a folder's second name). The container
// whose output it would be fails, naming both, and the file keeps its
// bytes; the other container is extracted.
TEST(ExtractTest, NeverOverwritesAContainerGivenOrAnOutputOfTheRun) {
  const std::string first = marrowgateOutputs("x.ms", sample()).outputs.at(outputPath("x.ms", 0));
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string kept;   // the file the run owns, by the path the test knows it
    bool given;         // a container the test writes, else an output of the run
    std::string bytes;  // what it holds after the run, and before when given
    std::string failed;
    std::string line;  // after "FAILED failed: "
  } cases[] = {
      {"./",
       {"a.ms", "./" + outputPath("a.ms", 0)},
       outputPath("a.ms", 0),
       true,
       sample(),
       "a.ms",
       outputPath("a.ms", 0) + " would overwrite the container ./" + outputPath("a.ms", 0)},
      {"a symbolic link",
       {"a.ms", "link.ms"},
       outputPath("a.ms", 0),
       true,
       sample(),
       "a.ms",
       outputPath("a.ms", 0) + " would overwrite the container link.ms"},
      {"..",
       {"-d", "out", "a.ms", "sub/../out/" + outputPath("a.ms", 1)},
       "out/" + outputPath("a.ms", 1),
       true,
       sample(),
       "a.ms",
       inFolder("out", outputPath("a.ms", 1)) + " would overwrite the container sub/../out/" +
           outputPath("a.ms", 1)},
      {"an output through a folder's second name",
       {"d1/x.ms", "d2/x.ms"},
       "d1/" + outputPath("x.ms", 0),
       false,
       first,
       "d2/x.ms",
       outputPath("d2/x.ms", 0) + " would overwrite " + outputPath("d1/x.ms", 0) +
           ", an output of this run"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    Folder folder;
    writeFile(folder / "a.ms", sample());
    fs::create_directories(folder.path() / "sub");
    fs::create_directories(folder.path() / "out");
    fs::create_directories(folder.path() / "d1");
    writeFile(folder / "d1/x.ms", sample());
    fs::create_directory_symlink("d1", folder.path() / "d2");
    if (test.given) writeFile(folder / test.kept, test.bytes);
    fs::create_symlink(outputPath("a.ms", 0), folder.path() / "link.ms");

    const ProcessResult result = extract(folder, test.arguments);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "");
    EXPECT_NE(result.standardOutput.find("\n" + test.failed + " failed: " + test.line + "\n"),
              std::string::npos)
        << result.standardOutput;
    // The summary, and the failure again after it.
    EXPECT_TRUE(result.standardOutput.ends_with("2 containers: 1 extracted, 1 failed (" +
                                                test.failed + ")\n" + test.failed +
                                                " failed: " + test.line + "\n"))
        << result.standardOutput;
    EXPECT_TRUE(readFile(folder / test.kept) == test.bytes) << test.kept;
  }
}

TEST(ExtractTest, JsonSumsUpEveryContainerAndNothingElse) {
  Folder folder;
  const std::vector<BrokenContainer> broken = brokenContainers();
  const BrokenContainer& renumbered = broken[1];
  ASSERT_EQ(renumbered.kind, "badSequence");
  const auto cut = std::find_if(broken.begin(), broken.end(), [](const BrokenContainer& c) {
    return c.kind == "streamIncomplete";
  });
  ASSERT_NE(cut, broken.end());
  writeFile(folder / "a.ms", sample());
  writeFile(folder / "b.ms", renumbered.container.bytes());
  writeFile(folder / "c.ms", cut->container.bytes());
  fs::create_directory(folder.path() / "out");
  const ProcessResult result = extract(folder, {"--json", "-d", "out", "a.ms", "b.ms", "c.ms"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError, "");
  const Json report = Json::parse(result.standardOutput);  // nothing but the document
  EXPECT_EQ(report["extracted"], 1);
  EXPECT_EQ(report["failed"], 2);
  EXPECT_EQ(report["notStarted"], 0);
  ASSERT_EQ(report["containers"].size(), 3u);
  for (const Json& container : report["containers"]) {
    const std::string name = container["container"];
    SCOPED_TRACE(name);
    const Extraction expected = marrowgateOutputs(name, readFile(folder / name));
    ASSERT_EQ(container["outputs"].size(), expected.outputs.size());
    for (size_t i = 0; i < expected.outputs.size(); ++i) {
      const Json& output = container["outputs"][i];
      const std::string file = outputPath(name, i);
      EXPECT_EQ(output["number"], i);
      EXPECT_EQ(output["name"], inFolder("out", file));
      EXPECT_EQ(output["bytes"], expected.outputs.at(file).size());
      EXPECT_TRUE(readFile(folder / ("out/" + file)) == expected.outputs.at(file)) << file;
    }
    const Json& outcome = container["outcome"];
    EXPECT_EQ(outcome["exitStatus"], expected.exitStatus);
    std::string words = outcome["message"];
    if (!outcome["location"].is_null()) words += " " + outcome["location"].get<std::string>();
    EXPECT_EQ(words, infoWords(readFile(folder / name)));
    // Every field, where it stopped included (recordOffset, atEndOfInput,
    // expectedSequence, ...), as marrowgate-info gives it for that container.
    const ProcessResult info = runProcess({MARROWGATE_INFO, "--json", folder / name});
    EXPECT_EQ(outcome, Json::parse(info.standardOutput)["outcome"]);
  }
  EXPECT_EQ(report["containers"][1]["outcome"]["kind"], "badSequence");
  EXPECT_FALSE(report["containers"][1]["outcome"]["expectedSequence"].is_null());
  EXPECT_EQ(report["containers"][2]["outcome"]["atEndOfInput"], true);
}

TEST(ExtractTest, AnswersHelpVersionAndAWrongCommandLine) {
  Folder folder;
  writeFile(folder / "a.ms", sample());
  const ProcessResult help = extract(folder, {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(
      help.standardOutput.starts_with("usage: marrowgate-extract [options] CONTAINER|FOLDER...\n"))
      << help.standardOutput;
  for (const char* option : {"--output-dir DIR", "--only LIST", "--json", "--version"}) {
    EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.standardError, "");
  const ProcessResult version = extract(folder, {"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.standardOutput, "marrowgate-extract " MARROWGATE_VERSION "\n");

  // Started with nothing, as by a double click: how to drop containers on it.
  const ProcessResult nothing = extract(folder, {});
  EXPECT_EQ(nothing.exitStatus, 1);
  EXPECT_EQ(nothing.standardOutput, "");
  EXPECT_TRUE(nothing.standardError.starts_with(
      "No container was given: drag one or more containers onto marrowgate-extract,\n"));

  const struct {
    std::vector<std::string> arguments;
    std::string complaint;
  } wrong[] = {
      {{"--frobnicate", "a.ms"}, "unknown option --frobnicate"},
      {{"-d"}, "-d needs a value (DIR)"},
      {{"--only", "1,x", "a.ms"}, "--only takes output numbers such as 0,3 or 2-5, not \"1,x\""},
      {{"--json=yes", "a.ms"}, "--json takes no value"},
      // An option not known is named as given, value and all, its control
      // bytes escaped.
      {{"--frob=1", "a.ms"}, "unknown option --frob=1"},
      {{"--\x1b[31m=v\nDone!", "a.ms"}, "unknown option --\\x1b[31m=v\\nDone!"},
      {{"-\x1b]0;t\x07", "a.ms"}, "unknown option -\\x1b]0;t\\x07"},
      {{"--json"}, "no container was given"},
  };
  for (const auto& test : wrong) {
    SCOPED_TRACE(test.complaint);
    const ProcessResult result = extract(folder, test.arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_TRUE(result.standardError.starts_with("marrowgate-extract: " + test.complaint + "\n"))
        << result.standardError;
  }
  EXPECT_EQ(folder.names(), std::set<std::string>{"a.ms"});

  // A name cannot forge a line.
  const ProcessResult named = extract(folder, {"x\nDone!\x1b]0;t\x07"});
  EXPECT_EQ(named.standardOutput,
            "Extracting x\\nDone!\\x1b]0;t\\x07\n"
            "x\\nDone!\\x1b]0;t\\x07 failed: error opening x\\nDone!\\x1b]0;t\\x07\n"
            "1 container: 0 extracted, 1 failed (x\\nDone!\\x1b]0;t\\x07)\n");
}

// A container of `streams` streams of `pages` pages, each of `bytes` bytes.
std::string uniformContainer(int streams, uint32_t pages, size_t bytes) {
  ContainerBuilder container;
  for (int stream = 1; stream <= streams; ++stream) {
    for (uint32_t sequence = 0; sequence < pages; ++sequence) {
      Record record = streamPage(static_cast<uint16_t>(0x10 * stream), sequence, pages);
      record.payload.assign(bytes, static_cast<char>(sequence));
      container.add(record);
    }
  }
  return container.bytes();
}

// Progress is for a person at a terminal: a run that takes over a second
// shows it there, and clears it before the next line; on a pipe, nothing.
// The meter goes by the clock, however many records a second come: many
// small ones or a few large ones.
TEST(ExtractTest, ShowsProgressOnATerminalAlone) {
  if (extractor().command.size() > 1) GTEST_SKIP() << "an emulated program sees no terminal here";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"12,000 small records", ContainerBuilder().stream(0x10, 6000).stream(0x20, 6000).bytes()},
      {"40 large records", uniformContainer(2, 20, 60000)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    Folder folder;
    ASSERT_EQ(mkfifo((folder / "slow.ms").c_str(), 0600), 0);

    int terminal = -1, side = -1;
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(folder.path().c_str()) != 0) _exit(126);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(side, 2);
      execl(extractor().command.back().c_str(), "marrowgate-extract", "slow.ms",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(side);
    // Half the container, a pause the meter's first second ends in, the rest.
    const int fifo = open((folder / "slow.ms").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    const std::string& bytes = test.bytes;
    const size_t half = bytes.size() / 2;
    ASSERT_EQ(write(fifo, bytes.data(), half), static_cast<ssize_t>(half));
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    ASSERT_EQ(write(fifo, bytes.data() + half, bytes.size() - half),
              static_cast<ssize_t>(bytes.size() - half));
    close(fifo);
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof(buffer))) > 0;) shown.append(buffer, n);
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(shown.find(" MB read  "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" MB/s"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("\r")) << shown;  // the line is cleared

    // The same run with standard error on a pipe shows nothing there.
    writeFile(folder / "fast.ms", bytes);
    const ProcessResult piped = extract(folder, {"fast.ms"});
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.standardError, "");
  }
}

}  // namespace
}  // namespace marrowgate::test
