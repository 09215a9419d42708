// What marrowgate-pack says it did, once OUT is written: a line for each
// stream packed from an input, saying where it came from and how long it
// plays (and played before, where it replaced one), or the same as one JSON
// document.

#ifndef MARROWGATE_PACK_PACK_REPORT_H_
#define MARROWGATE_PACK_PACK_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/codecs.h"
#include "pack/container_layout.h"
#include "pack/sound_input.h"

namespace marrowgate {

// How a stream came from its input.
struct StreamOrigin {
  std::string from;          // the format it was encoded from; empty when packed as it is
  double paddedSeconds = 0;  // the silence a short sound was padded with to bind
};

// What became of one output, for the line pack prints once OUT is written.
struct StreamReport {
  size_t output = 0;
  std::string file;
  StreamOrigin origin;
  double seconds = 0;  // its length; negative when unknown
  double before = -1;  // the length of the stream it replaces; negative for none
};

// `seconds` as a line says it.
std::string secondsText(double seconds);

// The playing time of a stream of `facts` whose records hold `granules`,
// the first of them after the headers those of its first audio packet,
// which completes `firstSamples`.
double streamSeconds(const CodecFacts& facts, const std::vector<uint32_t>& granules,
                     uint32_t firstSamples);

// The playing time of `packed`, in `seconds`. False, with `error` (without
// the input's name), when its first packets cannot be read again.
bool packedSeconds(const PackedStream& packed, double* seconds, std::string* error);

// Where a sound encoded from `fitted`, into a stream of `rate`, came from.
StreamOrigin convertedFrom(const FittedSound& fitted, uint32_t rate);

// The line that says what became of one output: "output 3: beep.wav,
// converted from WAV 44,100 Hz mono, 0.400 s (was 1.531 s)".
std::string reportLine(const StreamReport& report);

// What pack did, as one JSON document.
std::string reportJson(const std::string& output, size_t streams,
                       const std::vector<StreamReport>& reports,
                       const std::vector<std::string>& notes);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_PACK_REPORT_H_
