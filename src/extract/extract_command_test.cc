/*
 * Runs the extract command in-process on two containers whose first output name is taken by a
 * folder, and checks what it prints, asks and returns. Each case scripts the answers to the folder
 * question; the loop lays out the files, passes the question as a callback and compares the whole
 * output text, the prompts and the exit status. The cases share one temporary folder, so each turn
 * of the loop puts it back in its starting state first.
 */
#include "extract/extract_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/container_builder.h"
#include "support/process.h"

namespace marrowgate {
namespace {

namespace fs = std::filesystem;
using test::ContainerBuilder;

// What `file` holds, from its start.
std::string contentsOf(std::FILE* file) {
  // The command leaves the position at the end of what it wrote, and a stream needs repositioning
  // between writing and reading.
  std::rewind(file);
  std::string bytes;
  // `c` is an int so that a 0xFF byte stays distinct from EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<char>(c));
  return bytes;
}

// A drag-and-drop run whose outputs cannot be created beside the
// containers (a folder holds each one's first name) asks in its window for
// a folder, through the question a test stands in for here, and takes
// the answers in turn: a folder goes on there with the container that
// failed and the rest; Enter stops the run.
TEST(ExtractCommandTest, AsksForAFolderWhenAnOutputCannotBeCreated) {
  const fs::path folder = test::makeTemporaryFolder("prompt");
  ASSERT_FALSE(folder.empty());
  const std::string a = (folder / "a.ms").string();
  const std::string b = (folder / "b.ms").string();
  const std::string elsewhere = (folder / "elsewhere/new").string();
  // Both containers get these same bytes, which is why their outputs can be compared with each
  // other below.
  const std::string container = ContainerBuilder().stream(0x10, 20).stream(0x20, 20).bytes();
  const auto writing = [](const std::string& prefix) {
    return "Writing Ogg to " + prefix + "_0.ogg\nWriting Ogg to " + prefix + "_1.ogg\n";
  };
  // The "Writing" line is printed before the creation fails, so a refusal is two lines.
  const auto refused = [](const std::string& path) {
    return "Writing Ogg to " + path + "_0.ogg\n" + path + " failed: error creating " + path +
           "_0.ogg: Is a directory\n";
  };
  const std::string remedy = "marrowgate-extract -d FOLDER puts the outputs elsewhere\n";
  const std::string aThere = (folder / "elsewhere/new/a.ms").string();
  const std::string bThere = (folder / "elsewhere/new/b.ms").string();

  // The length of `answers` is also the number of questions expected. With no window both
  // containers ask, hence two empty answers, yet the remedy line is expected only once.
  const struct {
    const char* name;
    std::vector<std::optional<std::string>> answers;
    std::string lines;
    int exitStatus;
  } cases[] = {
      {"a folder",
       {elsewhere},
       "Extracting " + a + "\n" + refused(a) + remedy + "Extracting " + a + "\nMade the folder " +
           elsewhere + "\n" + writing(aThere) + "Extracting " + b + "\n" + writing(bThere) +
           "2 containers: 2 extracted\n",
       0},
      {"Enter",
       {""},
       "Extracting " + a + "\n" + refused(a) + remedy + "2 containers: 0 extracted, 1 failed (" +
           a + "), 1 not started\n" + a + " failed: error creating " + a +
           "_0.ogg: Is a directory\n",
       1},
      {"a file, then Enter",
       {a, ""},
       "Extracting " + a + "\n" + refused(a) + remedy + "Extracting " + a + "\n" + a +
           " failed: cannot make the folder " + a + ": Not a directory\n" +
           "2 containers: 0 extracted, 1 failed (" + a + "), 1 not started\n" + a +
           " failed: cannot make the folder " + a + ": Not a directory\n",
       1},
      {"no window to ask in",
       {std::nullopt, std::nullopt},
       "Extracting " + a + "\n" + refused(a) + remedy + "Extracting " + b + "\n" + refused(b) +
           "2 containers: 0 extracted, 2 failed (" + a + ", " + b + ")\n" + a +
           " failed: error creating " + a + "_0.ogg: Is a directory\n" + b +
           " failed: error creating " + b + "_0.ogg: Is a directory\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case expects the "Made the folder" line, so the folder must not exist yet.
    fs::remove_all(folder / "elsewhere");
    for (const std::string& path : {a, b}) {
      test::writeFile(path, container);
      // A folder under the output's name makes creation fail whatever the user's permissions.
      // Making it again in later cases is no error.
      fs::create_directory(path + "_0.ogg");
    }
    std::vector<std::string> asked;
    const FolderQuestion ask = [&](std::string_view prompt) -> std::optional<std::string> {
      asked.emplace_back(prompt);
      // A question beyond the script gets no answer instead of an index out of range; the count of
      // `asked` then fails the test.
      if (asked.size() > c.answers.size()) return std::nullopt;
      return c.answers[asked.size() - 1];
    };
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const char* argv[] = {"marrowgate-extract", a.c_str(), b.c_str()};
    EXPECT_EQ(runExtractCommand(3, argv, out, err, ask), c.exitStatus);
    EXPECT_EQ(contentsOf(out), c.lines);
    EXPECT_EQ(contentsOf(err), "");
    EXPECT_EQ(asked,
              std::vector<std::string>(c.answers.size(),
                                       "Type a folder to put them in, or press Enter to stop: "));
    if (c.exitStatus == 0) {
      EXPECT_EQ(test::readFile(aThere + "_1.ogg"), test::readFile(bThere + "_1.ogg"));
      // Two empty files would be equal too, so the size is checked as well.
      EXPECT_GT(fs::file_size(aThere + "_1.ogg"), 0u);
    }
    std::fclose(out);
    std::fclose(err);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace marrowgate
