// What came of each container of a marrowgate-extract run, and how the run
// sums it up: the count line and, after it, each failure again with its
// reason, so that what broke stays in view where the run's lines scroll
// away; or the same as one JSON document, every output with its state.

#ifndef MARROWGATE_EXTRACT_EXTRACT_SUMMARY_H_
#define MARROWGATE_EXTRACT_EXTRACT_SUMMARY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "demux/demultiplexer.h"

namespace marrowgate {

// How an output was left.
enum class OutputState {
  kWhole,       // it ends with its stream's last page
  kIncomplete,  // the run ended, at the end of the input or stopped, before its stream did
  kBroken,      // its stream is the one the run stopped on at an error, or its file failed
};

// Its name in the JSON: "whole", "incomplete", "broken".
const char* outputStateName(OutputState state);

// What came of one container.
struct ContainerResult {
  struct Output {
    size_t number;
    std::string name;
    uint64_t bytes;
    OutputState state;
  };
  std::string container;
  std::vector<Output> outputs;
  DemuxOutcome outcome;
  std::string location;  // where the run stopped, as outcomeLocation says
  // The JSON's kind, when it is none of the outcome's: "notAContainer".
  const char* kindName = nullptr;

  bool extracted() const { return outcome.exitStatus == 0; }
  // "b.ms failed: " and why, with where.
  std::string failureLine() const;
};

// Sets `result` to a failure before or after the demultiplexer, of `kind`,
// said by `message`.
void failResult(ContainerResult* result, OutcomeKind kind, std::string message);

// The lines that end the run: "3 containers: 2 extracted, 1 failed (b.ms);
// 2 other files skipped", and, of more than one container, the line of each
// that failed. `containers` counts those not started too, `skipped` the
// files in the folders given that are none. No line break at the end.
std::string summaryLines(const std::vector<ContainerResult>& results, size_t containers,
                         size_t skipped);

// The run as one JSON document: each container with its outputs and its
// outcome, the outcome in the words and fields marrowgate-info uses.
std::string jsonReport(const std::vector<ContainerResult>& results, size_t containers,
                       size_t skipped);

}  // namespace marrowgate

#endif  // MARROWGATE_EXTRACT_EXTRACT_SUMMARY_H_
