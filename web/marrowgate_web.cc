// The page's way into the toolkit. Its worker places the container the user
// chose in the current directory under the file's own name, then calls
// marrowgateExtract on that name: the extractor, exactly as on a command
// line, which in the same read of the file also surveys it as
// marrowgate-info does. What the extractor writes (its lines on standard
// output, its Ogg files beside the input) goes to the worker through the file
// system it set up; the survey is kept for marrowgateSurvey. Before that,
// marrowgateNotAContainer tells it whether the file is an Ogg, WAVE or text
// file instead, which the extractor is not run on.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "app/command_line_driver.h"
#include "container/input_kind.h"
#include "info/container_report.h"
#include "info/container_survey.h"
#include "util/printable_name.h"

namespace {

// The last run's survey as JSON; empty when its input could not be opened.
std::string surveyJson;

// What marrowgateNotAContainer last said.
std::string notAContainer;

// As many bytes as inputKindOf judges.
constexpr size_t kJudgedBytes = 512;

}  // namespace

extern "C" {

// Runs `marrowgate inputName` on the container of `inputBytes` and keeps its
// survey; returns the extractor's exit status.
EMSCRIPTEN_KEEPALIVE int marrowgateExtract(const char* inputName, double inputBytes) {
  const char* const argv[] = {"marrowgate", inputName};
  marrowgate::CommandLineDriver driver(stdout);
  marrowgate::ContainerSurvey survey(inputName, static_cast<uint64_t>(inputBytes));
  const int status = driver.run(2, argv, survey);
  surveyJson = survey.report() ? marrowgate::formatJson(*survey.report()) : std::string();
  return status;
}

// What `marrowgate-info --json` prints of the last run's container, or an
// empty text when it could not be opened. The text stays until the next run.
EMSCRIPTEN_KEEPALIVE const char* marrowgateSurvey() { return surveyJson.c_str(); }

// The line marrowgate-info and marrowgate-extract print for `inputName`
// when its first bytes say it is an Ogg, WAVE or text file, not a
// container; empty for anything else, a file that cannot be read included,
// which the extractor then reports on. The text stays until the next call.
EMSCRIPTEN_KEEPALIVE const char* marrowgateNotAContainer(const char* inputName) {
  notAContainer.clear();
  std::FILE* input = std::fopen(inputName, "rb");
  if (!input) return notAContainer.c_str();
  uint8_t firstBytes[kJudgedBytes];
  const size_t length = std::fread(firstBytes, 1, sizeof firstBytes, input);
  const bool failed = std::ferror(input) != 0;
  std::fclose(input);
  if (failed) return notAContainer.c_str();
  notAContainer = marrowgate::notAContainerLine(
      marrowgate::inputKindOf(std::span<const uint8_t>(firstBytes, length)),
      marrowgate::printableName(inputName));
  return notAContainer.c_str();
}

}  // extern "C"
