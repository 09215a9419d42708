// marrowgate-info's findings on one container: every stream in output order
// with its statistics, and the outcome marrowgate would reach on it, as text
// for people or as JSON for programs.

#ifndef MARROWGATE_INFO_CONTAINER_REPORT_H_
#define MARROWGATE_INFO_CONTAINER_REPORT_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "container/input_kind.h"
#include "demux/demultiplexer.h"
#include "info/survey_sink.h"

namespace marrowgate {

struct StreamReport {
  size_t output = 0;      // the n of marrowgate's <input>_<n>.ogg
  bool bound = false;     // whether the stream got its stream id
  uint16_t streamId = 0;  // when bound
  StreamStats stats;
};

struct ContainerReport {
  std::string inputPath;
  uint64_t inputBytes = 0;
  std::vector<StreamReport> streams;
  DemuxOutcome outcome;
  bool readFailed = false;  // a read of the input failed: the report is not the whole truth
  // What the input's first bytes say it is, for a line that says it is no
  // container (surveyContainer alone looks; neither format prints it).
  InputKind inputKind = InputKind::kContainer;
};

// What a run of `demultiplexer`, whose records went to `sink`, found in the
// container `inputPath` of `inputBytes`.
template <typename Demux>
ContainerReport reportOf(const std::string& inputPath, uint64_t inputBytes, const SurveySink& sink,
                         const Demux& demultiplexer) {
  ContainerReport report;
  report.inputPath = inputPath;
  report.inputBytes = inputBytes;
  report.outcome = demultiplexer.outcome();
  for (size_t output = 0; output < sink.streams().size(); ++output) {
    StreamReport stream;
    stream.output = output;
    stream.stats = sink.streams()[output];
    report.streams.push_back(stream);
  }
  for (const auto& [streamId, stream] : demultiplexer.registry()) {
    report.streams[stream->number].bound = true;
    report.streams[stream->number].streamId = streamId;
  }
  return report;
}

// Runs the container `input` (named `inputPath`) through the demultiplexer
// with a SurveySink. `inputBytes` is its length when known ahead, as of a
// regular file; a pipe's bytes are counted instead, to its end.
ContainerReport surveyContainer(std::FILE* input, const std::string& inputPath,
                                std::optional<uint64_t> inputBytes);

// Which columns the text report shows besides those it always shows.
struct TextColumns {
  bool granules = false;  // the first and last granule positions
};

// One line per stream under a heading, then the outcome as marrowgate prints
// it and, for an error, where it happened. The columns of header words and
// filler words are shown when some stream has some; those `columns` asks
// for besides.
std::string formatText(const ContainerReport& report, TextColumns columns = {});

// Where the outcome's error happened, as both formats give it: "at the
// record at offset 11563, stream 0x20: expected sequence number 40, found
// 41", or "at the end of the input, offset 20000, stream 0x10"; empty for
// "Done!" and for an error of an output.
std::string locationText(const ContainerReport& report);

// The same facts as one JSON object.
std::string formatJson(const ContainerReport& report);

}  // namespace marrowgate

#endif  // MARROWGATE_INFO_CONTAINER_REPORT_H_
