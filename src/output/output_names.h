// Output naming: where each stream of a container is written. Stream N,
// counted from 0 in the order the streams begin, goes to PREFIX_N.ogg, where
// PREFIX is the container's own path, so that the outputs lie beside it, or
// the name a program puts in its place (marrowgate-extract -d DIR: DIR/ and
// the container's file name). Each output is announced on the console as it
// is created, before any other line about its stream.
//
// The demultiplexer knows its streams by number only; the sinks that make
// files (StreamOutputs) name them here, and so does whatever must foresee
// the names, such as marrowgate-extract refusing two containers whose
// outputs would meet.

#ifndef MARROWGATE_OUTPUT_OUTPUT_NAMES_H_
#define MARROWGATE_OUTPUT_OUTPUT_NAMES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marrowgate {

// The output of the stream numbered `number` among those named after `prefix`.
std::string outputName(std::string_view prefix, size_t number);

// Every output named after `prefix`, as a line names them: "PREFIX_N.ogg".
std::string outputNamePattern(std::string_view prefix);

// The prefix `name` is named after, where it is an output's name: "a.ms" of
// "a.ms_12.ogg"; nothing otherwise.
std::optional<std::string_view> prefixOfOutputName(std::string_view name);

// The line that announces the output `name` as it is created: "Writing Ogg
// to NAME", with the name's control bytes escaped.
std::string writingOggLine(std::string_view name);

}  // namespace marrowgate

#endif  // MARROWGATE_OUTPUT_OUTPUT_NAMES_H_
