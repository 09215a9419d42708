// ContainerSurvey looks on as the extractor runs (it is a watcher of
// CommandLineDriver::run) and reports what marrowgate-info would on the same
// container, from the same read of it: the page shows both from one pass.

#ifndef MARROWGATE_INFO_CONTAINER_SURVEY_H_
#define MARROWGATE_INFO_CONTAINER_SURVEY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "container/record_reader.h"
#include "info/container_report.h"
#include "info/survey_sink.h"

namespace marrowgate {

class ContainerSurvey {
 public:
  using Sink = SurveySink;

  // Surveys the container `inputPath` of `inputBytes`.
  ContainerSurvey(std::string inputPath, uint64_t inputBytes)
      : inputPath_(std::move(inputPath)), inputBytes_(inputBytes) {}

  Sink& startWatching(RecordReader& reader) {
    reader.keepHeaderWords();
    return sink_.emplace(reader);
  }

  template <typename Demux>
  void finishWatching(const Demux& demultiplexer, const RecordReader& reader) {
    report_ = reportOf(inputPath_, inputBytes_, *sink_, demultiplexer);
    report_->readFailed = reader.inputEnd() == RecordReader::InputEnd::kReadError;
  }

  // The report, once the run has ended; none when the input could not be
  // opened.
  const std::optional<ContainerReport>& report() const { return report_; }

 private:
  std::string inputPath_;
  uint64_t inputBytes_;
  std::optional<SurveySink> sink_;
  std::optional<ContainerReport> report_;
};

}  // namespace marrowgate

#endif  // MARROWGATE_INFO_CONTAINER_SURVEY_H_
