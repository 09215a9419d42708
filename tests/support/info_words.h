// marrowgate-info's words for how a container ends, the judge of what the
// extracting programs say of it. Headers alone: only the tests that read
// info's JSON (with nlohmann-json) include it.

#ifndef MARROWGATE_TESTS_SUPPORT_INFO_WORDS_H_
#define MARROWGATE_TESTS_SUPPORT_INFO_WORDS_H_

#include <nlohmann/json.hpp>
#include <string>

#include "support/fault_harness.h"
#include "support/process.h"

namespace marrowgate::test {

// What the marrowgate-info at `info` says of `container`: its message and,
// when it has one, where.
inline std::string infoWordsOf(const std::string& info, const std::string& container) {
  Folder folder;
  writeFile(folder / "c.ms", container);
  const ProcessResult report = runProcess({info, "--json", "c.ms"}, folder.path().string());
  const nlohmann::json outcome = nlohmann::json::parse(report.standardOutput)["outcome"];
  std::string words = outcome["message"].get<std::string>();
  if (!outcome["location"].is_null()) words += " " + outcome["location"].get<std::string>();
  return words;
}

}  // namespace marrowgate::test

#endif  // MARROWGATE_TESTS_SUPPORT_INFO_WORDS_H_
