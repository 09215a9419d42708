#include "pack/pack_codecs.h"

#include <gtest/gtest.h>

namespace marrowgate {
namespace {

// src/codec's row says what pack does with a codec, and marrowgate-info
// reports it; pack's row must do exactly that.
TEST(PackCodecsTest, PacksDecodesAndEncodesWhatTheCodecsRowSays) {
  for (size_t i = 0; i < kCodecCount; ++i) {
    const Codec codec = static_cast<Codec>(i);
    SCOPED_TRACE(codecName(codec));
    const CodecTraits& traits = codecTraits(codec);
    const PackCodec& pack = packCodec(codec);
    EXPECT_EQ(pack.timePackets != nullptr, traits.packable);
    EXPECT_EQ(pack.decode != nullptr, traits.decodable);
    for (const bool encodes : {pack.startEncoding != nullptr, pack.encode != nullptr,
                               pack.finishEncoding != nullptr, pack.encodeShort != nullptr}) {
      EXPECT_EQ(encodes, traits.encodable);
    }
    // What pack decodes or encodes it must first read.
    if (traits.decodable || traits.encodable) {
      EXPECT_TRUE(traits.packable);
    }
  }
}

}  // namespace
}  // namespace marrowgate
