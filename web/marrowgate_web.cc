// The page's way into the toolkit. Its worker places the container the user
// chose in the current directory under the file's own name, then calls
// these two functions on that name: the extractor, exactly as on a command
// line, and marrowgate-info's survey of the same file. What they write
// (the extractor's lines on standard output, its Ogg files beside the
// input) goes to the worker through the file system it set up.

#include <emscripten/emscripten.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/command_line_driver.h"
#include "info/container_report.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"

extern "C" {

// Runs `marrowgate inputName`; returns its exit status.
EMSCRIPTEN_KEEPALIVE int marrowgateExtract(const char* inputName) {
  const char* const argv[] = {"marrowgate", inputName};
  marrowgate::CommandLineDriver driver(stdout);
  return driver.run(2, argv);
}

// Returns what `marrowgate-info --json inputName` prints, or an empty text
// when the file cannot be opened. The text stays until the next call.
EMSCRIPTEN_KEEPALIVE const char* marrowgateSurvey(const char* inputName) {
  static std::string json;
  json.clear();
  marrowgate::InputFile input(inputName);
  if (input.file == nullptr) return json.c_str();
  std::optional<uint64_t> bytes;
  if (const std::optional<marrowgate::FileFacts> facts = marrowgate::factsOf(input.descriptor())) {
    if (facts->regular()) bytes = facts->size;
  }
  json = marrowgate::formatJson(marrowgate::surveyContainer(input.file, inputName, bytes));
  return json.c_str();
}

}  // extern "C"
