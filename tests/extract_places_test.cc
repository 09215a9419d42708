// marrowgate-extract run as a real process where users drop things: a
// folder of containers and other files, wildcards (expanded by the program
// on Windows, by the shell elsewhere), an output folder that is missing or
// is a file, a place the system will not write to, the wrong kind of file,
// and what a run on a cut or broken bank leaves in view.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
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

const ProgramUnderTest& extractor() {
  static const ProgramUnderTest program =
      companionUnderTest(MARROWGATE_EXTRACTOR, "marrowgate-extract");
  return program;
}

const ProgramUnderTest& info() {
  static const ProgramUnderTest program = companionUnderTest(MARROWGATE_INFO, "marrowgate-info");
  return program;
}

const ProgramUnderTest& packer() {
  static const ProgramUnderTest program = companionUnderTest(MARROWGATE_PACKER, "marrowgate-pack");
  return program;
}

// Real sounds in a container.
const std::string kSample = std::string(MARROWGATE_SAMPLES) + "/arpeggio.mediastream_s";

bool windowsProgram() { return extractor().command.back().ends_with(".exe"); }
bool emulated() { return extractor().command.size() > 1; }

// `path` with "/" as the program under test separates a folder's name from
// the names in it.
std::string shown(std::string path) {
  if (windowsProgram()) std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The path the program under test makes of `name` in `folder`, as given.
std::string inFolder(const std::string& folder, const std::string& name) {
  return folder + (windowsProgram() ? "\\" : "/") + name;
}

ProcessResult run(const ProgramUnderTest& program, const Folder& folder,
                  const std::vector<std::string>& arguments) {
  std::vector<std::string> command = program.command;
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runProcess(command, folder.path().string());
}

ProcessResult extract(const Folder& folder, const std::vector<std::string>& arguments) {
  return run(extractor(), folder, arguments);
}

// Every regular file under `folder`, by its path from there ("a/b.ogg").
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files[entry.path().lexically_relative(folder).string()] = readFile(entry.path().string());
    }
  }
  return files;
}

// The names of `files`, for a message.
std::string namesOf(const std::map<std::string, std::string>& files) {
  std::string names;
  for (const auto& [name, bytes] : files) names += " " + name;
  return names;
}

// What marrowgate writes of `container`: its outputs by number.
std::vector<std::string> marrowgateOutputs(const std::string& container) {
  Folder folder;
  writeFile(folder / "c.ms", container);
  runProcess({MARROWGATE_BINARY, "c.ms"}, folder.path().string());
  std::vector<std::string> outputs;
  while (fs::exists(folder.path() / outputPath("c.ms", outputs.size()))) {
    outputs.push_back(readFile(folder / outputPath("c.ms", outputs.size())));
  }
  return outputs;
}

// Two streams, their records interleaved.
std::string interleaved() {
  ContainerBuilder container;
  container.pages(0x10, 0, 13, 30).pages(0x20, 0, 13, 20);
  for (uint32_t i = 13; i < 30; ++i) {
    container.add(streamPage(0x10, i, 30));
    if (i < 20) container.add(streamPage(0x20, i, 20));
  }
  return container.bytes();
}

// The starts of files often taken for containers.
std::string waveFile() {
  std::string bytes = "RIFF....WAVEfmt ";
  bytes.resize(64, '\0');
  return bytes;
}
std::string oggFile() {
  std::string bytes = "OggS";
  bytes.resize(64, '\0');
  return bytes;
}
const char kTextFile[] = "Sound banks of the second level\nsee the manual\n";

// The lines announcing `count` outputs of `container`, numbered after
// `prefix` (as the program shows it).
std::string writingLines(const std::string& prefix, size_t count) {
  std::string lines;
  for (size_t i = 0; i < count; ++i) lines += "Writing Ogg to " + outputPath(prefix, i) + "\n";
  return lines;
}

TEST(ExtractPlacesTest, ExtractsEveryContainerOfAFolderByContentInNameOrder) {
  const std::string broken = brokenContainers()[1].container.bytes();
  const struct {
    std::string path;  // under Banks/
    std::string bytes;
    bool container;
  } files[] = {
      {"a.ms", readFile(kSample), true},        {"beep.wav", waveFile(), false},
      {"level2/deep/broken.ms", broken, true},  {"level2/notes.txt", kTextFile, false},
      {"level2/sfx.bank", interleaved(), true}, {"level2/song.ogg", oggFile(), false},
  };
  // Beside the containers, and mirrored under -d, in a folder made for it.
  for (const bool intoFolder : {true, false}) {
    SCOPED_TRACE(intoFolder ? "-d out" : "beside");
    Folder folder;
    for (const auto& file : files) {
      fs::create_directories((folder.path() / "Banks" / file.path).parent_path());
      writeFile(folder / ("Banks/" + file.path), file.bytes);
    }
    size_t skipped = 3;
    if (!windowsProgram()) {
      // A link to a folder is not followed: this one would loop.
      fs::create_directory_symlink("..", folder.path() / "Banks/level2/up");
      ++skipped;
    }
    std::vector<std::string> arguments = {"Banks"};
    if (intoFolder) arguments = {"-d", "out", "Banks"};
    const ProcessResult result = extract(folder, arguments);

    std::string lines;
    std::map<std::string, std::string> expected;  // under out/, or Banks/ beside
    for (const auto& file : files) {
      if (!file.container) continue;
      lines += "Extracting " + shown("Banks/" + file.path) + "\n";
      if (intoFolder && expected.empty()) lines += "Made the folder out\n";
      const std::vector<std::string> outputs = marrowgateOutputs(file.bytes);
      lines += writingLines(shown((intoFolder ? "out/" : "Banks/") + file.path), outputs.size());
      for (size_t i = 0; i < outputs.size(); ++i) expected[outputPath(file.path, i)] = outputs[i];
      if (file.bytes == broken) {
        lines +=
            shown("Banks/" + file.path) + " failed: " + infoWordsOf(MARROWGATE_INFO, broken) + "\n";
      }
    }
    const std::string failure = shown("Banks/level2/deep/broken.ms") +
                                " failed: " + infoWordsOf(MARROWGATE_INFO, broken) + "\n";
    EXPECT_EQ(result.standardOutput, lines + "3 containers: 2 extracted, 1 failed (" +
                                         shown("Banks/level2/deep/broken.ms") + "); " +
                                         std::to_string(skipped) + " other files skipped\n" +
                                         failure);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 1);
    if (intoFolder) {
      const std::map<std::string, std::string> written = filesUnder(folder.path() / "out");
      EXPECT_TRUE(written == expected) << namesOf(written);
    } else {
      for (const auto& file : files) expected[file.path] = file.bytes;
      const std::map<std::string, std::string> written = filesUnder(folder.path() / "Banks");
      EXPECT_TRUE(written == expected) << namesOf(written);
      // Run again, the outputs beside are Ogg files: skipped, never read
      // as containers.
      const ProcessResult again = extract(folder, arguments);
      const size_t outputs = expected.size() - std::size(files);
      EXPECT_TRUE(again.standardOutput.ends_with(
          "3 containers: 2 extracted, 1 failed (" + shown("Banks/level2/deep/broken.ms") + "); " +
          std::to_string(skipped + outputs) + " other files skipped\n" + failure))
          << again.standardOutput;
    }
  }
}

// cmd hands "*.ms" over as typed, and so each program expands it on
// Windows; a POSIX shell expands it before the program starts, and the
// program takes every name as it is.
TEST(ExtractPlacesTest, ExpandsWildcardsOnWindowsAlone) {
  Folder folder;
  writeFile(folder / "b.ms", readFile(kSample));
  writeFile(folder / "a.ms", interleaved());
  writeFile(folder / "notes.txt", kTextFile);
  fs::create_directory(folder.path() / "disc");
  writeFile(folder / "disc/c.ms", readFile(kSample));
  const size_t a = marrowgateOutputs(interleaved()).size();
  const size_t b = marrowgateOutputs(readFile(kSample)).size();

  const struct {
    std::vector<std::string> arguments;
    std::string windows;  // what the Windows program prints
    std::string posix;
  } cases[] = {
      {{"*.ms"},
       "Extracting a.ms\n" + writingLines("a.ms", a) + "Extracting b.ms\n" +
           writingLines("b.ms", b) + "2 containers: 2 extracted\n",
       "Extracting *.ms\n*.ms failed: error opening *.ms\n1 container: 0 extracted, 1 failed "
       "(*.ms)\n"},
      {{"?.MS", "d*/c.*"},
       "Extracting a.ms\n" + writingLines("a.ms", a) + "Extracting b.ms\n" +
           writingLines("b.ms", b) + "Extracting disc/c.ms\n" + writingLines("disc/c.ms", b) +
           "3 containers: 3 extracted\n",
       ""},
      {{"*.wav", "a.ms"},
       "Extracting *.wav\n*.wav failed: no file matches *.wav\nExtracting a.ms\n" +
           writingLines("a.ms", a) +
           "2 containers: 1 extracted, 1 failed (*.wav)\n*.wav failed: no file matches *.wav\n",
       ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments[0]);
    const std::string expected = windowsProgram() ? test.windows : test.posix;
    if (expected.empty()) continue;
    const ProcessResult result = extract(folder, test.arguments);
    EXPECT_EQ(result.standardOutput, expected);
    EXPECT_EQ(result.exitStatus, expected.find(" failed ") == std::string::npos ? 0 : 1);
  }

  // marrowgate-info the same: each report under its container's name.
  const ProcessResult reports = run(info(), folder, {"*.ms", "*.wav"});
  if (windowsProgram()) {
    EXPECT_TRUE(reports.standardOutput.starts_with("a.ms:\n")) << reports.standardOutput;
    EXPECT_NE(reports.standardOutput.find("\nb.ms:\n"), std::string::npos);
    EXPECT_EQ(reports.standardError, "marrowgate-info: no file matches *.wav\n");
  } else {
    EXPECT_EQ(reports.standardError,
              "marrowgate-info: cannot read *.ms\nmarrowgate-info: cannot read *.wav\n");
  }
  EXPECT_EQ(reports.exitStatus, 2);

  // marrowgate-pack the same, of its inputs: the streams of a.ms given back
  // in name order make a.ms again, byte for byte.
  ASSERT_EQ(run(extractor(), folder, {"-d", "streams", "a.ms"}).exitStatus, 0);
  const ProcessResult packed =
      run(packer(), folder, {"-q", "--like", "a.ms", "-o", "again.ms", "streams/a.ms_*.ogg"});
  const ProcessResult none =
      run(packer(), folder, {"--like", "a.ms", "-o", "none.ms", "streams/*.wav"});
  if (windowsProgram()) {
    EXPECT_EQ(packed.exitStatus, 0) << packed.standardError;
    EXPECT_TRUE(readFile(folder / "again.ms") == readFile(folder / "a.ms"));
    EXPECT_EQ(none.standardError, "marrowgate-pack: no file matches streams/*.wav\n");
  } else {
    // One input, of a name no file has.
    EXPECT_EQ(packed.exitStatus, 1);
    EXPECT_FALSE(fs::exists(folder / "again.ms"));
  }
  EXPECT_EQ(none.exitStatus, 1);
  EXPECT_FALSE(fs::exists(folder / "none.ms"));
}

TEST(ExtractPlacesTest, MakesAMissingOutputFolderAndRefusesAFile) {
  const size_t outputs = marrowgateOutputs(readFile(kSample)).size();
  const struct {
    std::vector<std::string> arguments;
    std::string standardOutput;
    std::string standardError;
    int exitStatus;
    std::set<std::string> names;  // in the folder afterwards
  } cases[] = {
      {{"-d", "new/deeper", "a.ms"},
       "Extracting a.ms\nMade the folder new/deeper\n" +
           writingLines(inFolder("new/deeper", "a.ms"), outputs) + "1 container: 1 extracted\n",
       "",
       0,
       {"a.ms", "beep.wav", "new"}},
      {{"-d", "a.ms", "a.ms"},
       "",
       "marrowgate-extract: a.ms is not a folder; nothing was written\n",
       1,
       {"a.ms", "beep.wav"}},
      // Refused before the folder is made.
      {{"-d", "new", "beep.wav"},
       "Extracting beep.wav\nbeep.wav failed: ",
       "",
       1,
       {"a.ms", "beep.wav"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments[1]);
    Folder folder;
    writeFile(folder / "a.ms", readFile(kSample));
    writeFile(folder / "beep.wav", waveFile());
    const ProcessResult result = extract(folder, test.arguments);
    EXPECT_TRUE(result.standardOutput.starts_with(test.standardOutput)) << result.standardOutput;
    if (test.exitStatus == 0) {
      EXPECT_EQ(result.standardOutput, test.standardOutput);
    }
    EXPECT_EQ(result.standardError, test.standardError);
    EXPECT_EQ(result.exitStatus, test.exitStatus);
    EXPECT_EQ(folder.names(), test.names);
  }
}

// Root writes where permissions forbid it: the refusal comes from a
// read-only mount, in a mount namespace of the test's own, or from strace
// making the system call fail.
TEST(ExtractPlacesTest, SaysWhyAPlaceCannotBeWrittenAndWhatHelps) {
  // A folder at an output's name: each system in its own words, the
  // remedy once.
  {
    Folder folder;
    writeFile(folder / "a.ms", readFile(kSample));
    writeFile(folder / "b.ms", readFile(kSample));
    fs::create_directory(folder.path() / outputPath("a.ms", 0));
    fs::create_directory(folder.path() / outputPath("b.ms", 0));
    const ProcessResult result = extract(folder, {"a.ms", "b.ms"});
    const std::string reason = windowsProgram() ? "Permission denied" : "Is a directory";
    const std::string a = "a.ms failed: error creating " + outputPath("a.ms", 0) + ": " + reason;
    const std::string b = "b.ms failed: error creating " + outputPath("b.ms", 0) + ": " + reason;
    EXPECT_EQ(result.standardOutput,
              "Extracting a.ms\n" + writingLines("a.ms", 1) + a +
                  "\nmarrowgate-extract -d FOLDER puts the outputs elsewhere\nExtracting b.ms\n" +
                  writingLines("b.ms", 1) + b +
                  "\n2 containers: 0 extracted, 2 failed (a.ms, b.ms)\n" + a + "\n" + b + "\n");
    EXPECT_EQ(result.exitStatus, 1);
  }
  if (emulated()) GTEST_SKIP() << "the namespace and strace reach the native program alone";
  const std::string program = extractor().command.back();
  const struct {
    const char* reason;
    std::vector<std::string> command;
    std::vector<std::string> failing;  // the containers whose first output is refused
  } cases[] = {
      {"Read-only file system",
       {"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
        "mount --bind ro ro && mount -o remount,bind,ro ro && exec \"$0\" \"$@\"", program,
        "ro/a.ms", "ro/b.ms"},
       {"ro/a.ms", "ro/b.ms"}},
      {"Permission denied",
       {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P", outputPath("ro/b.ms", 0), "-e",
        "trace=openat", "-e", "inject=openat:error=EACCES", program, "ro/a.ms", "ro/b.ms"},
       {"ro/b.ms"}},
  };
  const size_t outputs = marrowgateOutputs(readFile(kSample)).size();
  for (const auto& test : cases) {
    SCOPED_TRACE(test.reason);
#ifdef MARROWGATE_ADDRESS_SANITIZER
    // LeakSanitizer cannot look at a program that strace traces.
    if (test.command[0] == "/usr/bin/strace") continue;
#endif
    Folder folder;
    fs::create_directory(folder.path() / "ro");
    writeFile(folder / "ro/a.ms", readFile(kSample));
    writeFile(folder / "ro/b.ms", readFile(kSample));
    const ProcessResult result = runProcess(test.command, folder.path().string());
    // A system that gives the test no namespace of its own, as in some
    // containers, says so before the program starts.
    if (result.standardError.starts_with("unshare: ") ||
        result.standardError.starts_with("mount: ")) {
      GTEST_SKIP() << "no mount namespace here: " << result.standardError;
    }
    std::string lines;
    for (const char* container : {"ro/a.ms", "ro/b.ms"}) {
      lines += "Extracting " + std::string(container) + "\n";
      if (std::find(test.failing.begin(), test.failing.end(), container) == test.failing.end()) {
        lines += writingLines(container, outputs);
        continue;
      }
      lines += writingLines(container, 1) + container + " failed: error creating " +
               outputPath(container, 0) + ": " + test.reason + "\n";
      // Once in the run.
      if (container == test.failing[0]) {
        lines += "marrowgate-extract -d FOLDER puts the outputs elsewhere\n";
      }
    }
    std::string summary = "2 containers: " + std::to_string(2 - test.failing.size()) +
                          " extracted, " + std::to_string(test.failing.size()) + " failed (";
    std::string failures;
    for (const std::string& container : test.failing) {
      summary += (container == test.failing[0] ? "" : ", ") + container;
      failures += container + " failed: error creating " + outputPath(container, 0) + ": " +
                  test.reason + "\n";
    }
    EXPECT_EQ(result.standardOutput, lines + summary + ")\n" + failures);
    EXPECT_EQ(result.exitStatus, 1);
    for (const std::string& container : test.failing) {
      EXPECT_FALSE(fs::exists(folder.path() / outputPath(container, 0))) << container;
    }
  }
}

TEST(ExtractPlacesTest, RefusesWhatIsNoContainerBeforeMakingAnyFile) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"beep.wav", waveFile()},
      {"song.ogg", oggFile()},
      {"notes.txt", kTextFile},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Folder folder;
    writeFile(folder / test.name, test.bytes);
    fs::create_directory(folder.path() / "out");
    // The words marrowgate-info has for it.
    const ProcessResult report = run(info(), folder, {test.name});
    ASSERT_EQ(report.exitStatus, 2);
    const std::string words = report.standardError.substr(0, report.standardError.size() - 1);
    for (const bool intoFolder : {false, true}) {
      std::vector<std::string> arguments = {test.name};
      if (intoFolder) arguments = {"-d", "out", test.name};
      const ProcessResult result = extract(folder, arguments);
      EXPECT_EQ(result.standardOutput, "Extracting " + std::string(test.name) + "\n" + test.name +
                                           " failed: " + words + "\n1 container: 0 extracted, " +
                                           "1 failed (" + test.name + ")\n");
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(folder.names(), (std::set<std::string>{test.name, "out"}));
      EXPECT_TRUE(fs::is_empty(folder.path() / "out"));
    }
  }

  // Through a pipe, the first bytes judged are still the container's.
  if (emulated()) return;
  Folder folder;
  writeFile(folder / "c.ms", interleaved());
  writeFile(folder / "beep.wav", waveFile());
  fs::create_directory(folder.path() / "out");
  const std::string program = extractor().command.back();
  const ProcessResult piped = runProcess(
      {"/bin/sh", "-c", "cat c.ms | \"$0\" -d out /dev/stdin", program}, folder.path().string());
  EXPECT_EQ(piped.exitStatus, 0) << piped.standardOutput;
  const std::vector<std::string> expected = marrowgateOutputs(interleaved());
  ASSERT_EQ(filesUnder(folder.path() / "out").size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(readFile(folder / ("out/" + outputPath("stdin", i))) == expected[i]) << i;
  }
  fs::remove_all(folder.path() / "out");
  fs::create_directory(folder.path() / "out");
  const ProcessResult wave =
      runProcess({"/bin/sh", "-c", "cat beep.wav | \"$0\" -d out /dev/stdin", program},
                 folder.path().string());
  EXPECT_EQ(wave.exitStatus, 1);
  EXPECT_NE(wave.standardOutput.find("is a WAVE file, not a container"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(folder.path() / "out"));
}

// Each system call that walks the folders, makes the output folder, or
// opens, looks at or reads a file fails in turn, as strace injects an error
// into its Nth call. Every run ends as the clean one does, or with exit
// status 1 and a line naming what failed, never the clean run's summary;
// what it wrote is whole pages, the clean run's cut short, and the folders
// given are left as they were.
TEST(ExtractPlacesTest, EveryCallOfAFolderRunFailsInTurn) {
#ifdef MARROWGATE_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's own reads and writes are not the program's to answer for";
#endif
  if (emulated() || !straceWorks()) GTEST_SKIP() << "strace reaches the native program alone";
  const std::map<std::string, std::string> given = {
      {"a.ms", readFile(kSample)},
      {"level2/b.ms", interleaved()},
      {"level2/notes.txt", kTextFile},
  };  // under Banks/
  const auto prepare = [&](const Folder& folder) {
    for (const auto& [path, bytes] : given) {
      fs::create_directories((folder.path() / "Banks" / path).parent_path());
      writeFile(folder / ("Banks/" + path), bytes);
    }
  };
  const auto run = [&](const Folder& folder, const std::vector<std::string>& wrapper) {
    std::vector<std::string> command = wrapper;
    for (const char* argument : {MARROWGATE_EXTRACTOR, "-d", "out/new", "Banks"}) {
      command.push_back(argument);
    }
    Outcome outcome;
    outcome.process = runProcess(command, folder.path().string());
    if (fs::exists(folder.path() / "out")) outcome.outputs = filesUnder(folder.path() / "out");
    return outcome;
  };
  Folder cleanFolder;
  prepare(cleanFolder);
  const std::string traced = cleanFolder / "trace";
  const Outcome clean = run(
      cleanFolder, tracingCalls(traced, "openat,getdents64,newfstatat,mkdir,read,rt_sigaction"));
  ASSERT_EQ(clean.process.exitStatus, 0) << clean.process.standardOutput;
  ASSERT_EQ(clean.outputs.size(), 4u);
  const std::string summary = lastLine(clean.process);
  ASSERT_EQ(summary, "2 containers: 2 extracted; 1 other file skipped");
  const CallCounts counts = countCalls(readFile(traced), kMainBegins);

  const struct {
    const char* call;
    const char* error;
  } calls[] = {
      {"openat", "EACCES"}, {"getdents64", "EIO"}, {"newfstatat", "EIO"},
      {"mkdir", "EROFS"},   {"read", "EIO"},
  };
  for (const auto& call : calls) {
    const std::map<std::string, int> seen =
        injectIntoEachOwnCall(counts, call.call, call.error, [&](int n) {
          Folder folder;
          prepare(folder);
          const Outcome result = run(folder, injectingFault(call.call, call.error, n));
          const ProcessResult& process = result.process;
          expectWholePages(result.outputs);
          for (const auto& [name, bytes] : result.outputs) {
            EXPECT_TRUE(clean.outputs.contains(name) && clean.outputs.at(name).starts_with(bytes))
                << name << " is no prefix of the clean run's";
          }
          EXPECT_TRUE(filesUnder(folder.path() / "Banks") == given) << "the folders given changed";
          EXPECT_EQ(process.standardError, "");
          if (process.exitStatus == 0) {
            EXPECT_EQ(process.standardOutput, clean.process.standardOutput);
            EXPECT_TRUE(result.outputs == clean.outputs);
            return std::string("harmless");
          }
          EXPECT_EQ(process.exitStatus, 1);
          EXPECT_EQ(process.standardOutput.find("\n" + summary + "\n"), std::string::npos)
              << process.standardOutput;
          EXPECT_NE(process.standardOutput.find(" failed: "), std::string::npos)
              << process.standardOutput;
          return std::string("failed");
        });
    EXPECT_TRUE(seen.contains("failed")) << call.call;
  }
}

// Each output of a cut or broken bank says in --json whether it is whole,
// and the summary names what broke after the count.
TEST(ExtractPlacesTest, TellsTheStateOfEveryOutput) {
  ContainerBuilder cutInterleaved;  // both streams begun, the input cut before either ends
  cutInterleaved.pages(0x10, 0, 13, 30).pages(0x20, 0, 13, 30);
  for (uint32_t i = 13; i < 20; ++i) {
    cutInterleaved.add(streamPage(0x10, i, 30)).add(streamPage(0x20, i, 30));
  }
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> states;
  } cases[] = {
      {"whole.ms", interleaved(), {"whole", "whole"}},
      {"cut.ms",
       ContainerBuilder().stream(0x10, 20).stream(0x20, 20).cut(5).bytes(),
       {"whole", "incomplete"}},
      {"cutboth.ms", cutInterleaved.bytes(), {"incomplete", "incomplete"}},
      {"broken.ms",
       ContainerBuilder()
           .stream(0x10, 20)
           .pages(0x20, 0, 14, 20)
           .add(streamPage(0x20, 15, 20))
           .stream(0x30, 20)
           .bytes(),
       {"whole", "broken"}},
      {"brokenfirst.ms",
       ContainerBuilder()
           .pages(0x10, 0, 14, 20)
           .pages(0x20, 0, 13, 20)
           .add(streamPage(0x10, 15, 20))
           .bytes(),
       {"broken", "incomplete"}},
  };
  Folder folder;
  std::vector<std::string> arguments = {"--json"};
  for (const auto& test : cases) {
    writeFile(folder / test.name, test.bytes);
    arguments.push_back(test.name);
  }
  const ProcessResult result = extract(folder, arguments);
  EXPECT_EQ(result.exitStatus, 1);
  const Json report = Json::parse(result.standardOutput);
  ASSERT_EQ(report["containers"].size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Json& outputs = report["containers"][i]["outputs"];
    ASSERT_EQ(outputs.size(), cases[i].states.size());
    for (size_t j = 0; j < outputs.size(); ++j) {
      EXPECT_EQ(outputs[j]["state"], cases[i].states[j]) << j;
      EXPECT_EQ(outputs[j]["complete"], cases[i].states[j] == "whole") << j;
    }
  }
  EXPECT_EQ(report["extracted"], 1);
  EXPECT_EQ(report["failed"], 4);
  EXPECT_EQ(report["skipped"], 0);

  // The same run in words: each failure again after the count.
  arguments.erase(arguments.begin());
  const ProcessResult text = extract(folder, arguments);
  std::string failures;
  for (const auto& test : cases) {
    if (test.states[0] == "whole" && test.states[1] == "whole") continue;
    failures +=
        std::string(test.name) + " failed: " + infoWordsOf(MARROWGATE_INFO, test.bytes) + "\n";
  }
  EXPECT_TRUE(text.standardOutput.ends_with(
      "\n5 containers: 1 extracted, 4 failed (cut.ms, cutboth.ms, broken.ms, brokenfirst.ms)\n" +
      failures))
      << text.standardOutput;
}

}  // namespace
}  // namespace marrowgate::test
