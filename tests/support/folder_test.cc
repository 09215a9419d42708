/*
 * Gives each test a temporary folder and keeps its path in directory_, which paths, program runs
 * and listings all go through. They therefore need a SetUp that succeeded, and startAfresh swaps
 * the folder by tearing down before setting up.
 */
#include "support/folder_test.h"

namespace marrowgate::test {

void FolderTest::SetUp() { ASSERT_FALSE((directory_ = makeTemporaryFolder(purpose_)).empty()); }

void FolderTest::TearDown() {
  // Empty when SetUp could make no folder, so nothing is there to remove.
  if (!directory_.empty()) std::filesystem::remove_all(directory_);
}

void FolderTest::startAfresh() {
  TearDown();
  SetUp();
}

std::string FolderTest::path(const std::string& name) const { return (directory_ / name).string(); }

ProcessResult FolderTest::run(const std::vector<std::string>& argv) const {
  return runProcess(argv, directory_.string());
}

ProcessResult FolderTest::runJudge(const std::string& program, const std::string& package,
                                   std::vector<std::string> arguments) const {
  return test::runJudge(program, package, std::move(arguments), directory_.string());
}

std::vector<std::string> FolderTest::names() const { return namesIn(directory_); }

}  // namespace marrowgate::test
