// Ogg Skeleton: an index of the other streams of the file, no sound. Its
// first packet starts with "fishead" 0x00 and gives no rate or channels.
// marrowgate-pack does nothing with it.

#include "codec/codecs.h"

namespace marrowgate {

extern const CodecTraits kSkeletonCodec = {
    .codec = Codec::kSkeleton,
    .name = "skeleton",
    .title = "Skeleton",
    .signature = {"fishead\0", 8},
};

}  // namespace marrowgate
