/*
 * Holds the table that both report formats are built from, and turns its values into text cells.
 * Each row pairs a column's names and display rule with a function that reads one stream's
 * StreamReport and returns a typed ReportValue. The JSON writer converts that value itself, while
 * cellText gives its form in the text table. Row order is output order, so moving a row moves the
 * column in both formats.
 */
#include "info/report_columns.h"

#include <cstdio>

#include "util/number_format.h"

namespace marrowgate {

namespace {

using Kind = ReportValue::Kind;
using Shown = ReportColumn::Shown;

ReportValue none() { return {}; }

ReportValue count(uint64_t value) { return {.kind = Kind::kCount, .count = value}; }

// A count that is only known when `known`.
ReportValue countIf(uint64_t value, bool known) { return known ? count(value) : none(); }

// None when no granule position was recorded, whatever the computed figure, or when
// durationSeconds returns a negative number. A result of exactly 0 is kept and shows as "0.000 s".
ReportValue duration(const StreamStats& stats) {
  const double seconds = durationSeconds(stats.codec, stats.startGranule, stats.lastGranule);
  if (!stats.hasGranule || seconds < 0) return none();
  return {.kind = Kind::kSeconds, .seconds = seconds};
}

// Rows are filled by position: heading, JSON name, right alignment, when shown, value. The lambdas
// must capture nothing, or they would not convert to the plain function pointer in ReportColumn.
const ReportColumn kReportColumns[] = {
    {"output", "output", false, Shown::kAlways,
     [](const StreamReport& s) { return count(s.output); }},
    {"stream", "streamId", false, Shown::kAlways,
     [](const StreamReport& s) {
       // An unbound stream's streamId is just the default 0, which would read as a real id.
       return s.bound ? ReportValue{.kind = Kind::kStreamId, .count = s.streamId} : none();
     }},
    {"codec", "codec", false, Shown::kAlways,
     [](const StreamReport& s) {
       return ReportValue{.kind = Kind::kText, .text = codecName(s.stats.codec.codec)};
     }},
    {"rate", "sampleRate", true, Shown::kAlways,
     [](const StreamReport& s) {
       // A rate of 0 counts as unknown, giving "-" and null; channels below follow the same rule.
       return countIf(s.stats.codec.sampleRate, s.stats.codec.sampleRate != 0);
     }},
    {"channels", "channels", true, Shown::kAlways,
     [](const StreamReport& s) {
       return countIf(s.stats.codec.channels, s.stats.codec.channels != 0);
     }},
    {"records", "records", true, Shown::kAlways,
     [](const StreamReport& s) { return count(s.stats.records); }},
    {"payload bytes", "payloadBytes", true, Shown::kAlways,
     [](const StreamReport& s) { return count(s.stats.payloadBytes); }},
    {"first granule", "firstGranule", true, Shown::kWithGranules,
     [](const StreamReport& s) { return countIf(s.stats.firstGranule, s.stats.hasGranule); }},
    {"last granule", "lastGranule", true, Shown::kWithGranules,
     [](const StreamReport& s) { return countIf(s.stats.lastGranule, s.stats.hasGranule); }},
    {"duration", "durationSeconds", true, Shown::kAlways,
     [](const StreamReport& s) { return duration(s.stats); }},
    {"header words", "recordsWithHeaderWords", true, Shown::kWhenCounted,
     [](const StreamReport& s) { return count(s.stats.recordsWithHeaderWords); }},
    {"filler words", "fillerWords", true, Shown::kWhenCounted,
     [](const StreamReport& s) { return count(s.stats.fillerWords); }},
    {"complete", "complete", false, Shown::kJsonOnly,
     [](const StreamReport& s) {
       return ReportValue{.kind = Kind::kFlag, .flag = s.stats.complete};
     }},
    // What marrowgate-pack does with a stream of its codec: packs it, and
    // encodes a sound to replace it.
    {"packable", "packable", false, Shown::kJsonOnly,
     [](const StreamReport& s) {
       return ReportValue{.kind = Kind::kFlag, .flag = codecTraits(s.stats.codec.codec).packable};
     }},
    {"encodable", "encodable", false, Shown::kJsonOnly,
     [](const StreamReport& s) {
       return ReportValue{.kind = Kind::kFlag, .flag = codecTraits(s.stats.codec.codec).encodable};
     }},
};

}  // namespace

std::span<const ReportColumn> reportColumns() { return kReportColumns; }

std::string cellText(const ReportValue& value) {
  switch (value.kind) {
    case Kind::kNone:
      return "-";
    case Kind::kCount:
      return std::to_string(value.count);
    case Kind::kStreamId:
      // The cast loses nothing, since the id came from a 16-bit field.
      return "0x" + hex(static_cast<uint32_t>(value.count));
    case Kind::kText:
      return value.text;
    case Kind::kSeconds: {
      char text[32];
      // Rounds to milliseconds, 1.23456 giving "1.235 s"; the JSON takes the unrounded number.
      std::snprintf(text, sizeof(text), "%.3f s", value.seconds);
      return text;
    }
    case Kind::kFlag:
      return value.flag ? "yes" : "no";
  }
  // Reached only by a kind outside the enumerators, each of which returns above.
  return "-";
}

}  // namespace marrowgate
