// What an input that is not a container looks like from its first bytes: an
// Ogg file, a WAVE file or text are common mistakes for a container, and a
// line that says so helps more than a report of one broken record.

#ifndef MARROWGATE_CONTAINER_INPUT_KIND_H_
#define MARROWGATE_CONTAINER_INPUT_KIND_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marrowgate {

enum class InputKind {
  kContainer,  // nothing else that is known: read as a container
  kOgg,        // begins with an Ogg page's "OggS"
  kWave,       // a RIFF file of WAVE audio
  kText,       // printable UTF-8 in lines
};

// What `firstBytes`, the start of an input, say it is. Only a start that no
// container has is taken for something else; text is judged from the first
// 512 bytes at most, which must all be printable UTF-8, tabs and line ends,
// with a line end among them.
InputKind inputKindOf(std::span<const uint8_t> firstBytes);

// The line that says the input `printableName` (escaped as names are
// printed) is of `kind`, not a container, and what would help:
// "song.ogg is an Ogg file, not a container; marrowgate-pack makes a
// container from Ogg files". For kContainer, empty.
std::string notAContainerLine(InputKind kind, std::string_view printableName);

}  // namespace marrowgate

#endif  // MARROWGATE_CONTAINER_INPUT_KIND_H_
