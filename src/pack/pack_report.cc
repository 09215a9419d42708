#include "pack/pack_report.h"

#include <cstdio>

#include "container/record_header.h"
#include "util/json_text.h"

namespace marrowgate {

namespace {

// `seconds` as a JSON number, null when unknown.
std::string jsonSeconds(double seconds) {
  if (seconds < 0) return "null";
  char text[32];
  std::snprintf(text, sizeof(text), "%.6f", seconds);
  return text;
}

// How a line says where a stream came from.
std::string originText(const StreamOrigin& origin) {
  if (origin.from.empty()) return "as it is";
  std::string text = "converted from " + origin.from;
  if (origin.paddedSeconds > 0) {
    text += ", padded with " + secondsText(origin.paddedSeconds) +
            " of silence (a shorter Vorbis stream has too few packets to bind)";
  }
  return text;
}

}  // namespace

// `seconds` as a line says it.
std::string secondsText(double seconds) {
  if (seconds < 0) return "unknown length";
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f s", seconds);
  return text;
}

// The playing time of a stream of `facts` whose records hold `granules`,
// the first of them after the headers those of its first audio packet,
// which completes `firstSamples`.
double streamSeconds(const CodecFacts& facts, const std::vector<uint32_t>& granules,
                     uint32_t firstSamples) {
  if (granules.size() <= facts.headerPackets || granules.back() == kNoGranule) return -1;
  const uint32_t first = granules[facts.headerPackets];
  const uint32_t start = first == kNoGranule || first < firstSamples ? 0 : first - firstSamples;
  return durationSeconds(facts, start, granules.back());
}

bool packedSeconds(const PackedStream& packed, double* seconds, std::string* error) {
  std::vector<uint8_t> first;
  if (!readPacket(packed.stream, 0, &first, error)) return false;
  const CodecFacts facts = identifyCodec(first.data(), first.size());
  uint32_t firstSamples = 0;
  if (packed.size() > facts.headerPackets) {
    std::vector<uint8_t> audio;
    if (!readPacket(packed.stream, facts.headerPackets, &audio, error)) return false;
    firstSamples = firstAudioPacketSamples(facts.codec, audio.data(), audio.size());
  }
  *seconds = streamSeconds(facts, packed.granules, firstSamples);
  return true;
}

// Where a sound encoded from `fitted`, into a stream of `rate`, came from.
StreamOrigin convertedFrom(const FittedSound& fitted, uint32_t rate) {
  const EncodedSound& sound = fitted.encoded;
  StreamOrigin origin{fitted.from, 0};
  if (sound.playedFrames > sound.frames && rate != 0) {
    origin.paddedSeconds = static_cast<double>(sound.playedFrames - sound.frames) / rate;
  }
  return origin;
}

std::string reportLine(const StreamReport& report) {
  std::string line = "output " + std::to_string(report.output) + ": " + report.file + ", " +
                     originText(report.origin) + ", " + secondsText(report.seconds);
  if (report.before >= 0) line += " (was " + secondsText(report.before) + ")";
  return line;
}

// What pack did, as one JSON document.
std::string reportJson(const std::string& output, size_t streams,
                       const std::vector<StreamReport>& reports,
                       const std::vector<std::string>& notes) {
  std::string json = "{\"output\": ";
  appendJsonString(json, output);
  json += ", \"streams\": " + std::to_string(streams) + ", \"packed\": [";
  for (size_t i = 0; i < reports.size(); ++i) {
    const StreamReport& report = reports[i];
    json += i == 0 ? "\n  " : ",\n  ";
    json += "{\"output\": " + std::to_string(report.output) + ", \"file\": ";
    appendJsonString(json, report.file);
    json += ", \"convertedFrom\": ";
    if (report.origin.from.empty()) {
      json += "null";
    } else {
      appendJsonString(json, report.origin.from);
    }
    json += ", \"paddedSeconds\": " + jsonSeconds(report.origin.paddedSeconds) +
            ", \"seconds\": " + jsonSeconds(report.seconds) +
            ", \"secondsBefore\": " + jsonSeconds(report.before) + "}";
  }
  json += reports.empty() ? "], \"notes\": [" : "\n], \"notes\": [";
  for (size_t i = 0; i < notes.size(); ++i) {
    if (i != 0) json += ", ";
    appendJsonString(json, notes[i]);
  }
  return json + "]}";
}

}  // namespace marrowgate
