// Theora, video: its identification header starts with 0x80 "theora" and
// gives no rate or channels. Its granule positions count frames, shifted
// by the last keyframe, not samples. marrowgate-pack does nothing with it.

#include "codec/codecs.h"

namespace marrowgate {

extern const CodecTraits kTheoraCodec = {
    .codec = Codec::kTheora,
    .name = "theora",
    .title = "Theora",
    .signature = {"\x80theora", 7},
};

}  // namespace marrowgate
