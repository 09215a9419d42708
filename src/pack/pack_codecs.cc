#include "pack/pack_codecs.h"

#include <iterator>

namespace marrowgate {

namespace {

// A codec pack does nothing with.
constexpr PackCodec kNotPacked = {};

// In the order of Codec, as src/codec's table (codec/codecs.cc), whose rows
// say which of these functions a codec has.
const PackCodec* const kPackCodecs[] = {
    &kNotPacked,   // unknown
    &kVorbisPack,  // vorbis
    &kOpusPack,    // opus
    &kNotPacked,   // flac
    &kNotPacked,   // speex
    &kNotPacked,   // theora
    &kNotPacked,   // skeleton
};
static_assert(std::size(kPackCodecs) == kCodecCount);

}  // namespace

const PackCodec& packCodec(Codec codec) { return *kPackCodecs[static_cast<size_t>(codec)]; }

}  // namespace marrowgate
