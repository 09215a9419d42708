#include "platform/console_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace marrowgate {
namespace {

TEST(ConsoleWindowTest, IsOwnOnlyWhenTheProgramIsAloneOnItsConsole) {
  const struct {
    unsigned long consoleProcesses;
    bool own;
  } cases[] = {
      {0, false},  // no console: run from a pipe, a service, a test
      {1, true},   // started from Explorer: the console was made for it
      {2, false},  // run from cmd or PowerShell, which share the console
      {3, false},  // run from a script in a console
  };
  for (const auto& c : cases) {
    EXPECT_EQ(consoleWindowIsOwn(c.consoleProcesses), c.own) << c.consoleProcesses;
  }
}

// A file holding `bytes`, read from its start.
std::FILE* fileHolding(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

// The rest of `file`, from where it stands (from its start with `rewind`).
std::string rest(std::FILE* file, bool rewind = false) {
  if (rewind) std::rewind(file);
  std::string bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<char>(c));
  return bytes;
}

TEST(ConsoleWindowTest, WaitsForEnterAfterThePrompt) {
  const struct {
    const char* typed;
    const char* unread;
  } cases[] = {
      {"\n", ""},                                  // Enter
      {"some words\nnext line\n", "next line\n"},  // a line, and no more
      {"", ""},                                    // the console's input ended
      {"no Enter", ""},
  };
  for (const auto& c : cases) {
    std::FILE* in = fileHolding(c.typed);
    std::FILE* out = std::tmpfile();
    waitForEnter(in, out);
    EXPECT_EQ(rest(in), c.unread) << c.typed;
    EXPECT_EQ(rest(out, true), "Press Enter to close this window.") << c.typed;
    std::fclose(in);
    std::fclose(out);
  }
}

TEST(ConsoleWindowTest, AsksAndReadsOneLine) {
  const struct {
    const char* typed;
    const char* answer;
    const char* unread;
  } cases[] = {
      {"D:\\Sounds\n", "D:\\Sounds", ""},
      {"out\r\nnext\n", "out", "next\n"},  // a console's line end
      {"\n", "", ""},                      // Enter alone
      {"", "", ""},                        // the console's input ended
      {"no Enter", "no Enter", ""},
  };
  for (const auto& c : cases) {
    std::FILE* in = fileHolding(c.typed);
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(askForLine(in, out, "Which folder? "), std::optional<std::string>(c.answer))
        << c.typed;
    EXPECT_EQ(rest(in), c.unread) << c.typed;
    EXPECT_EQ(rest(out, true), "Which folder? ") << c.typed;
    std::fclose(in);
    std::fclose(out);
  }
  std::FILE* in = fileHolding("out\n");
  EXPECT_EQ(askForLine(in, nullptr, "Which folder? "), std::nullopt);
  EXPECT_EQ(askForLine(nullptr, in, "Which folder? "), std::nullopt);
  EXPECT_EQ(rest(in), "out\n");
  std::fclose(in);
}

TEST(ConsoleWindowTest, NeitherPromptsNorWaitsWithoutBothSidesOfTheConsole) {
  std::FILE* in = fileHolding("\n");
  std::FILE* out = std::tmpfile();
  waitForEnter(in, nullptr);
  EXPECT_EQ(rest(in), "\n");
  waitForEnter(nullptr, out);
  EXPECT_EQ(rest(out, true), "");
  std::fclose(in);
  std::fclose(out);
}

}  // namespace
}  // namespace marrowgate
