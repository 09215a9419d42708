// formatJson, apart from the rest so that only it needs nlohmann-json.

#include <nlohmann/json.hpp>

#include "info/container_report.h"

namespace marrowgate {

std::string formatJson(const ContainerReport& report) {
  using Json = nlohmann::ordered_json;
  Json streams = Json::array();
  for (const StreamReport& stream : report.streams) {
    const StreamStats& stats = stream.stats;
    const double seconds = durationSeconds(stats.codec, stats.startGranule, stats.lastGranule);
    Json entry;
    entry["output"] = stream.output;
    entry["streamId"] = stream.bound ? Json(stream.streamId) : Json();
    entry["codec"] = codecName(stats.codec.codec);
    entry["sampleRate"] = stats.codec.sampleRate != 0 ? Json(stats.codec.sampleRate) : Json();
    entry["channels"] = stats.codec.channels != 0 ? Json(stats.codec.channels) : Json();
    entry["records"] = stats.records;
    entry["payloadBytes"] = stats.payloadBytes;
    entry["firstGranule"] = stats.hasGranule ? Json(stats.firstGranule) : Json();
    entry["lastGranule"] = stats.hasGranule ? Json(stats.lastGranule) : Json();
    entry["durationSeconds"] = stats.hasGranule && seconds >= 0 ? Json(seconds) : Json();
    entry["complete"] = stats.complete;
    streams.push_back(std::move(entry));
  }

  const DemuxOutcome& outcome = report.outcome;
  Json result;
  result["exitStatus"] = outcome.exitStatus;
  result["message"] = outcome.message;
  result["recordOffset"] = outcome.atRecord ? Json(outcome.recordOffset) : Json();
  result["atEndOfInput"] = outcome.atEndOfInput;
  result["streamId"] = outcome.streamId != 0 ? Json(outcome.streamId) : Json();
  result["expectedSequence"] = outcome.sequenceError ? Json(outcome.expectedSequence) : Json();
  result["foundSequence"] = outcome.sequenceError ? Json(outcome.foundSequence) : Json();
  const std::string location = locationText(report);
  result["location"] = location.empty() ? Json() : Json(location);

  Json json;
  json["input"] = report.inputPath;
  json["inputBytes"] = report.inputBytes;
  json["streams"] = std::move(streams);
  json["outcome"] = std::move(result);
  // A path need not be UTF-8; replacing what is not keeps dump() from throwing.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace marrowgate
