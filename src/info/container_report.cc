#include "info/container_report.h"

#include <algorithm>
#include <utility>

#include "container/record_reader.h"
#include "info/report_columns.h"
#include "platform/console.h"

namespace marrowgate {

namespace {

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
  const InputKind inputKind = inputKindOf(reader.bytesAhead());
  SurveySink sink(reader);
  Demultiplexer<SurveySink> demultiplexer(reader, inputPath, silent, sink);
  demultiplexer.run();
  // A regular file's length is known; a pipe stands just after the bytes the
  // reader took.
  ContainerReport report =
      reportOf(inputPath, inputBytes ? *inputBytes : reader.bytesTaken() + countRest(input), sink,
               demultiplexer);
  report.inputKind = inputKind;
  report.readFailed =
      reader.inputEnd() == RecordReader::InputEnd::kReadError || std::ferror(input) != 0;
  return report;
}

std::string formatText(const ContainerReport& report, TextColumns columns) {
  using Shown = ReportColumn::Shown;
  // Each column's cells, the heading first, and how wide it is.
  std::vector<const ReportColumn*> shown;
  std::vector<std::vector<std::string>> cells;
  std::vector<size_t> widths;
  for (const ReportColumn& column : reportColumns()) {
    if (column.shown == Shown::kJsonOnly) continue;
    std::vector<std::string> cellsOfColumn{column.heading};
    bool counted = false;
    for (const StreamReport& stream : report.streams) {
      cellsOfColumn.push_back(cellText(column.value(stream)));
      counted = counted || cellsOfColumn.back() != "0";
    }
    const bool show = column.shown == Shown::kAlways ||
                      (column.shown == Shown::kWithGranules && columns.granules) ||
                      (column.shown == Shown::kWhenCounted && counted);
    if (!show) continue;
    size_t width = 0;
    for (const std::string& cell : cellsOfColumn) width = std::max(width, cell.size());
    shown.push_back(&column);
    cells.push_back(std::move(cellsOfColumn));
    widths.push_back(width);
  }

  std::string text;
  for (size_t row = 0; row <= report.streams.size(); ++row) {
    for (size_t i = 0; i < shown.size(); ++i) {
      const std::string& cell = cells[i][row];
      const size_t padding = widths[i] - cell.size();
      const bool last = i + 1 == shown.size();
      if (i != 0) text += "  ";
      if (shown[i]->rightAligned) text.append(padding, ' ');
      text += cell;
      if (!shown[i]->rightAligned && !last) text.append(padding, ' ');
    }
    text += '\n';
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
