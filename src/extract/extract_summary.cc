/*
 * Turns the results of a run into its closing text, either as plain lines or as one JSON document.
 * Both forms take a zero exit status as extracted, a result without it as failed, and the
 * containers that have no result as not started. The JSON is put together by appending text, so
 * each place that adds a member or an element decides on its own comma and line break.
 */
#include "extract/extract_summary.h"

#include <string_view>

#include "util/json_text.h"
#include "util/number_format.h"
#include "util/printable_name.h"

namespace marrowgate {

namespace {

// `value` goes in as it stands: a string must pass through jsonString first, while a number is
// given as its digits. `last` leaves out the comma that JSON forbids after the final member.
void appendMember(std::string& text, size_t indent, const char* name, std::string_view value,
                  bool last = false) {
  text.append(indent, ' ');
  text += '"';
  text += name;
  text += "\": ";
  text += value;
  text += last ? "\n" : ",\n";
}

std::string jsonString(std::string_view value) {
  std::string text;
  appendJsonString(text, value);
  return text;
}

void appendOutcome(std::string& text, const ContainerResult& result) {
  text += "      \"outcome\": ";
  appendOutcomeJson(text, result.outcome, result.location, 8, result.kindName);
}

}  // namespace

const char* outputStateName(OutputState state) {
  switch (state) {
    case OutputState::kWhole:
      return "whole";
    case OutputState::kIncomplete:
      return "incomplete";
    case OutputState::kBroken:
      return "broken";
  }
  // Reached only by a value outside the enumerators. With no default label, compilers can warn
  // when a new state is not handled above.
  return "";
}

// An empty location adds nothing, so the line does not end in a stray space.
std::string ContainerResult::failureLine() const {
  std::string line = printableName(container) + " failed: " + outcome.message;
  if (!location.empty()) line += " " + location;
  return line;
}

// Replaces the whole outcome, so nothing of an earlier one remains, but keeps the container's name
// and its outputs. It also resets `kindName`: a caller that wants one must set it after this call.
void failResult(ContainerResult* result, OutcomeKind kind, std::string message) {
  result->outcome = DemuxOutcome{};
  result->outcome.exitStatus = 1;
  result->outcome.kind = kind;
  result->outcome.message = std::move(message);
  result->location.clear();
  result->kindName = nullptr;
}

std::string summaryLines(const std::vector<ContainerResult>& results, size_t containers,
                         size_t skipped) {
  size_t extracted = 0;
  std::string failed;
  std::string failures;
  size_t failedCount = 0;
  for (const ContainerResult& result : results) {
    if (result.extracted()) {
      ++extracted;
      continue;
    }
    // The count is tested before it goes up, so only the first name goes without a separator:
    // "a.ms, b.ms".
    failed += (failedCount++ == 0 ? "" : ", ") + printableName(result.container);
    failures += result.failureLine() + "\n";
  }
  std::string lines =
      counted(containers, "container") + ": " + std::to_string(extracted) + " extracted";
  if (failedCount > 0) lines += ", " + std::to_string(failedCount) + " failed (" + failed + ")";
  // The comparison also keeps the unsigned subtraction from wrapping.
  if (results.size() < containers) {
    lines += ", " + std::to_string(containers - results.size()) + " not started";
  }
  if (skipped > 0) lines += "; " + counted(skipped, "other file") + " skipped";
  // A lone container's failure is the line just above.
  if (containers > 1 && !failures.empty()) {
    // Each failure line ends in a line break; the last one is dropped because the text returned
    // ends without one.
    failures.pop_back();
    lines += "\n" + failures;
  }
  return lines;
}

// `containers` must be at least the number of results, as the difference is unsigned. Three
// containers with two results, one of them extracted, give extracted 1, failed 1, notStarted 1.
std::string jsonReport(const std::vector<ContainerResult>& results, size_t containers,
                       size_t skipped) {
  std::string text = "{\n";
  // An empty list is opened and closed here at once, so the closing bracket further down is
  // written only when there were elements.
  text += results.empty() ? "  \"containers\": [],\n" : "  \"containers\": [\n";
  size_t extracted = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    const ContainerResult& result = results[i];
    if (result.extracted()) ++extracted;
    text += "    {\n";
    appendMember(text, 6, "container", jsonString(result.container));
    text += result.outputs.empty() ? "      \"outputs\": [],\n" : "      \"outputs\": [\n";
    for (size_t j = 0; j < result.outputs.size(); ++j) {
      const ContainerResult::Output& output = result.outputs[j];
      // "complete" is true for a whole output alone; "state" tells an incomplete one from a broken
      // one.
      text += "        {\"number\": " + std::to_string(output.number) +
              ", \"name\": " + jsonString(output.name) +
              ", \"bytes\": " + std::to_string(output.bytes) +
              ", \"complete\": " + (output.state == OutputState::kWhole ? "true" : "false") +
              ", \"state\": " + jsonString(outputStateName(output.state)) + "}";
      text += j + 1 < result.outputs.size() ? ",\n" : "\n";
    }
    if (!result.outputs.empty()) text += "      ],\n";
    appendOutcome(text, result);
    text += i + 1 < results.size() ? "    },\n" : "    }\n";
  }
  if (!results.empty()) text += "  ],\n";
  appendMember(text, 2, "extracted", std::to_string(extracted));
  appendMember(text, 2, "failed", std::to_string(results.size() - extracted));
  appendMember(text, 2, "notStarted", std::to_string(containers - results.size()));
  appendMember(text, 2, "skipped", std::to_string(skipped), true);
  text += "}";
  return text;
}

}  // namespace marrowgate
