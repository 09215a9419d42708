#include "info/container_report.h"

#include "container/record_reader.h"
#include "platform/console.h"
#include "util/number_format.h"

namespace marrowgate {

namespace {

std::string number(uint64_t value) { return std::to_string(value); }

std::string orDash(uint64_t value, bool known) { return known ? number(value) : "-"; }

// The bytes left in `input`, read to its end.
uint64_t countRest(std::FILE* input) {
  uint64_t bytes = 0;
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), input)) != 0;) bytes += got;
  return bytes;
}

}  // namespace

ContainerReport surveyContainer(std::FILE* input, const std::string& inputPath,
                                std::optional<uint64_t> inputBytes) {
  // The extractor's lines are not info's to print; its outcome is kept.
  Console silent(nullptr);
  RecordReader reader(input, silent);
  // Most payloads are not needed: on a regular file they are never read.
  reader.allowSkipping();
  reader.keepHeaderWords();
  reader.prime();
  SurveySink sink(reader);
  Demultiplexer<SurveySink> demultiplexer(reader, inputPath, silent, sink);
  demultiplexer.run();
  // Only a regular file is read ahead of the records, so a pipe stands just
  // after the bytes the reader took.
  ContainerReport report =
      reportOf(inputPath, inputBytes ? *inputBytes : reader.bytesTaken() + countRest(input), sink,
               demultiplexer);
  report.readFailed =
      reader.inputEnd() == RecordReader::InputEnd::kReadError || std::ferror(input) != 0;
  return report;
}

std::string formatText(const ContainerReport& report) {
  std::string text;
  char line[256];
  const char* format = "%-6s  %-6s  %-7s  %6s  %8s  %8s  %13s  %13s  %12s  %9s  %12s  %12s\n";
  std::snprintf(line, sizeof(line), format, "output", "stream", "codec", "rate", "channels",
                "records", "payload bytes", "first granule", "last granule", "duration",
                "header words", "filler words");
  text += line;
  for (const StreamReport& stream : report.streams) {
    const StreamStats& stats = stream.stats;
    const double seconds = durationSeconds(stats.codec, stats.startGranule, stats.lastGranule);
    char duration[32] = "-";
    if (stats.hasGranule && seconds >= 0) {
      std::snprintf(duration, sizeof(duration), "%.3f s", seconds);
    }
    std::snprintf(line, sizeof(line), format, number(stream.output).c_str(),
                  stream.bound ? ("0x" + hex(stream.streamId)).c_str() : "-",
                  codecName(stats.codec.codec),
                  orDash(stats.codec.sampleRate, stats.codec.sampleRate != 0).c_str(),
                  orDash(stats.codec.channels, stats.codec.channels != 0).c_str(),
                  number(stats.records).c_str(), number(stats.payloadBytes).c_str(),
                  orDash(stats.firstGranule, stats.hasGranule).c_str(),
                  orDash(stats.lastGranule, stats.hasGranule).c_str(), duration,
                  number(stats.recordsWithHeaderWords).c_str(), number(stats.fillerWords).c_str());
    text += line;
  }

  text += report.outcome.message + "\n";
  const std::string location = locationText(report);
  if (!location.empty()) text += location + "\n";
  return text;
}

std::string locationText(const ContainerReport& report) {
  return outcomeLocation(report.outcome, report.inputBytes);
}

}  // namespace marrowgate
