// formatJson, apart from the rest so that only it needs nlohmann-json.

#include <nlohmann/json.hpp>

#include "info/container_report.h"

namespace marrowgate {

namespace {

using Json = nlohmann::ordered_json;

// One value as JSON text. Only single values go through nlohmann-json: it
// takes memory to destroy an object or an array, in a destructor that
// cannot report running out of it, so that a report of thousands of
// streams would abort when memory runs out. The objects are laid out here,
// as dump(2) lays them out.
std::string valueText(const Json& value) {
  // A path need not be UTF-8; replacing what is not keeps dump() from throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Appends `"name": value` at `indent`, and a comma unless it is the last.
void appendMember(std::string* text, size_t indent, const char* name, const Json& value,
                  bool last = false) {
  text->append(indent, ' ');
  *text += '"';
  *text += name;
  *text += "\": ";
  *text += valueText(value);
  *text += last ? "\n" : ",\n";
}

}  // namespace

std::string formatJson(const ContainerReport& report) {
  std::string text = "{\n";
  appendMember(&text, 2, "input", report.inputPath);
  appendMember(&text, 2, "inputBytes", report.inputBytes);
  text += report.streams.empty() ? "  \"streams\": [],\n" : "  \"streams\": [\n";
  for (size_t i = 0; i < report.streams.size(); ++i) {
    const StreamReport& stream = report.streams[i];
    const StreamStats& stats = stream.stats;
    const double seconds = durationSeconds(stats.codec, stats.startGranule, stats.lastGranule);
    text += "    {\n";
    appendMember(&text, 6, "output", stream.output);
    appendMember(&text, 6, "streamId", stream.bound ? Json(stream.streamId) : Json());
    appendMember(&text, 6, "codec", codecName(stats.codec.codec));
    appendMember(&text, 6, "sampleRate",
                 stats.codec.sampleRate != 0 ? Json(stats.codec.sampleRate) : Json());
    appendMember(&text, 6, "channels",
                 stats.codec.channels != 0 ? Json(stats.codec.channels) : Json());
    appendMember(&text, 6, "records", stats.records);
    appendMember(&text, 6, "payloadBytes", stats.payloadBytes);
    appendMember(&text, 6, "firstGranule", stats.hasGranule ? Json(stats.firstGranule) : Json());
    appendMember(&text, 6, "lastGranule", stats.hasGranule ? Json(stats.lastGranule) : Json());
    appendMember(&text, 6, "durationSeconds",
                 stats.hasGranule && seconds >= 0 ? Json(seconds) : Json());
    appendMember(&text, 6, "recordsWithHeaderWords", stats.recordsWithHeaderWords);
    appendMember(&text, 6, "fillerWords", stats.fillerWords);
    appendMember(&text, 6, "complete", stats.complete, true);
    text += i + 1 < report.streams.size() ? "    },\n" : "    }\n";
  }
  if (!report.streams.empty()) text += "  ],\n";

  const DemuxOutcome& outcome = report.outcome;
  text += "  \"outcome\": {\n";
  appendMember(&text, 4, "exitStatus", outcome.exitStatus);
  appendMember(&text, 4, "kind", std::string(outcomeKindName(outcome.kind)));
  appendMember(&text, 4, "message", outcome.message);
  appendMember(&text, 4, "recordOffset", outcome.atRecord ? Json(outcome.recordOffset) : Json());
  appendMember(&text, 4, "atEndOfInput", outcome.atEndOfInput);
  appendMember(&text, 4, "streamId", outcome.streamId != 0 ? Json(outcome.streamId) : Json());
  appendMember(&text, 4, "expectedSequence",
               outcome.kind == OutcomeKind::kBadSequence ? Json(outcome.expectedSequence) : Json());
  appendMember(&text, 4, "foundSequence",
               outcome.kind == OutcomeKind::kBadSequence ? Json(outcome.foundSequence) : Json());
  const std::string location = locationText(report);
  appendMember(&text, 4, "location", location.empty() ? Json() : Json(location), true);
  text += "  }\n}\n";
  return text;
}

}  // namespace marrowgate
