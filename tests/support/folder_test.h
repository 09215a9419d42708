// The fixture of every process test: a fresh folder of its own under /tmp,
// removed with everything in it when the test ends, and programs run in it.

#ifndef MARROWGATE_TESTS_SUPPORT_FOLDER_TEST_H_
#define MARROWGATE_TESTS_SUPPORT_FOLDER_TEST_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

namespace marrowgate::test {

// Its functions are public, so that helpers outside a test can reach the
// folder too.
class FolderTest : public ::testing::Test {
 public:
  // `purpose` goes into the folder's name, to tell whose a folder left over is.
  explicit FolderTest(std::string purpose) : purpose_(std::move(purpose)) {}

  // An empty folder in place of the test's, for the next of several cases
  // that one test runs.
  void startAfresh();

  // The path of the entry `name` in the folder.
  std::string path(const std::string& name) const;
  // Runs `argv` in the folder.
  ProcessResult run(const std::vector<std::string>& argv) const;
  // Runs the outside program `program` from `package` in the folder.
  ProcessResult runJudge(const std::string& program, const std::string& package,
                         std::vector<std::string> arguments) const;
  // The names in the folder, sorted.
  std::vector<std::string> names() const;

 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path directory_;

 private:
  std::string purpose_;
};

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_FOLDER_TEST_H_
