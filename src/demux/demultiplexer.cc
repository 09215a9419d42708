#include "demux/demultiplexer.h"

namespace marrowgate {

std::string outcomeLocation(const DemuxOutcome& outcome, uint64_t inputBytes) {
  std::string text;
  if (outcome.atRecord) {
    text = "at the record at offset " + std::to_string(outcome.recordOffset) + ", stream 0x" +
           hex(outcome.streamId);
    if (outcome.sequenceError) {
      text += ": expected sequence number " + std::to_string(outcome.expectedSequence) +
              ", found " + std::to_string(outcome.foundSequence);
    }
  } else if (outcome.atEndOfInput) {
    text = "at the end of the input, offset " + std::to_string(inputBytes);
    if (outcome.streamId != 0) text += ", stream 0x" + hex(outcome.streamId);
  }
  return text;
}

std::string outputName(const std::string& inputPath, size_t index) {
  return inputPath + "_" + std::to_string(index) + ".ogg";
}

}  // namespace marrowgate
