// Demultiplexer is the tool's main loop. It pulls records from a RecordReader,
// decides which logical stream each belongs to, checks that every stream's
// pages arrive in sequence with the right first and last markers, and hands
// each accepted record to the StreamWriter of its stream.
//
// A new stream gets its own output at once but is bound to a stream id only
// after that id has been seen on 13 consecutive records; until then every
// record goes to the new output whatever its id. Once bound, records of other
// bound streams may be interleaved with it, and a record of another stream
// with sequence number 0 starts the next new stream.

#ifndef MARROWGATE_APP_DEMULTIPLEXER_H_
#define MARROWGATE_APP_DEMULTIPLEXER_H_

#include <cstdint>
#include <string>

#include "app/stream_outputs.h"
#include "app/stream_registry.h"
#include "app/stream_writer.h"
#include "container/record_reader.h"
#include "util/console.h"

namespace marrowgate {

// How many consecutive records, after the first of a run, must carry the same
// stream id before a new stream is bound to it.
constexpr uint32_t kIdentifyRunLength = 12;

// The output file of the stream numbered `index` of the input `inputPath`.
std::string outputName(const std::string& inputPath, size_t index);

class Demultiplexer {
 public:
  // `limits` bound the memory and the open files of the outputs.
  Demultiplexer(RecordReader& reader, std::string inputPath, Console& console,
                const OutputLimits& limits = {});

  // Processes the whole input. Returns the exit status: 0 when every stream
  // was complete, 1 after any error. Every output file is closed on return.
  int run();

 private:
  enum class StreamContextEnd { kSwitch, kEndOfInput, kError };

  int runStreams();
  StreamContextEnd runStreamContext();
  // Checks `header` against the current writer; the message of the first
  // check that fails, or nullptr.
  const char* checkRecord(const RecordHeader& header) const;
  // Counts `header` towards binding the current, unbound stream. False on error.
  bool countTowardsBinding(const RecordHeader& header);
  int finalCheck();
  // Closes every output still open. False when one of them fails.
  bool closeAll();
  void printStreamError(uint16_t streamId, const char* what);
  void printOutputFailure();

  RecordReader& reader_;
  std::string inputPath_;
  Console& console_;
  StreamOutputs outputs_;
  StreamRegistry registry_;
  StreamWriter* unboundWriter_ = nullptr;  // the new stream's, until bound

  uint16_t currentId_ = 0;
  bool identified_ = false;
  uint32_t runLength_ = 0;
  StreamWriter* currentWriter_ = nullptr;
  bool inputEnded_ = false;
};

}  // namespace marrowgate

#endif  // MARROWGATE_APP_DEMULTIPLEXER_H_
