// How an input of marrowgate-pack --like becomes the stream of the slot it
// replaces: a sound file encoded to the slot's codec, rate and channels, at
// about its bitrate; an Ogg stream packed as it is where its format fits,
// and otherwise refused, or encoded to fit (--convert), or kept anyway
// (--as-is); a stream given back as marrowgate wrote it left to be copied.

#ifndef MARROWGATE_PACK_SLOT_FIT_H_
#define MARROWGATE_PACK_SLOT_FIT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pack/ogg_input.h"
#include "pack/pack_report.h"
#include "pack/reference_container.h"
#include "pack/sound_encoder.h"

namespace marrowgate {

// What becomes of an Ogg stream whose format is not its slot's.
struct FormatChoice {
  bool convert = false;  // encoded to fit
  bool asIs = false;     // packed as it is
};

// The line that refuses a stream too short to bind in a container.
std::string shortStreamRefusal(const std::string& file, size_t output, size_t packets);

// What output `i` of `container`, whose records are `slots`, must be for a
// sound to be encoded into it; nothing when it is of a codec pack does not
// encode. Its bitrate is the one its Vorbis header names, else what it
// holds: its audio packets' bytes over its length.
std::optional<SoundTarget> slotTarget(const ReferenceContainer& container,
                                      const std::vector<uint32_t>& slots, size_t i);

// The length of output `i` of `container`, whose records are `slots`.
double slotSeconds(const ReferenceContainer& container, const std::vector<uint32_t>& slots,
                   size_t i);

// The sound `file` as the stream output `i` of `container` gets, in
// `stream`, with `how` it was made: a sound file encoded to fit the slot; an
// Ogg file's stream as it is where its format fits, encoded to fit with
// --convert, as it is with --as-is, else refused. `*same` when the stream is
// the slot's own, given back as marrowgate wrote it. The packets of an Ogg
// file count against `packetsLeft` (OggReadLimits). Empty when taken,
// otherwise the line that refuses it.
std::string fitToSlot(const FormatChoice& choice, const std::string& referenceName,
                      std::FILE* reference, const ReferenceContainer& container,
                      const std::vector<uint32_t>& slots, size_t i, const std::string& file,
                      size_t* packetsLeft, OggLogicalStream* stream, StreamOrigin* how, bool* same,
                      std::string* error);

}  // namespace marrowgate

#endif  // MARROWGATE_PACK_SLOT_FIT_H_
