#include "codec/codec_header.h"

#include <gtest/gtest.h>

#include <string>

#include "support/container_builder.h"

namespace marrowgate {
namespace {

using test::opusHeader;
using test::vorbisHeader;

// `bytes` with little-endian `value` of `width` bytes written at `offset`,
// grown to fit; bytes past the fourth are 0.
std::string put(std::string bytes, size_t offset, uint32_t value, size_t width) {
  if (bytes.size() < offset + width) bytes.resize(offset + width, '\0');
  for (size_t i = 0; i < width; ++i) {
    bytes[offset + i] = i < 4 ? static_cast<char>(value >> (8 * i)) : '\0';
  }
  return bytes;
}

// An Ogg FLAC first packet: mapping header, "fLaC", then STREAMINFO, whose
// sample rate (20 bits), channels - 1 (3 bits) and bits per sample - 1
// (5 bits) are packed big-endian from byte 10 of the block.
std::string flacHeader(uint32_t rate, uint32_t channels) {
  std::string bytes = std::string(
      "\x7F"
      "FLAC\x01\x00\x00\x01"
      "fLaC",
      13);
  bytes += std::string("\x00\x00\x00\x22", 4);  // STREAMINFO block header, 34 bytes
  std::string info(34, '\0');
  info[10] = static_cast<char>(rate >> 12);
  info[11] = static_cast<char>(rate >> 4);
  info[12] = static_cast<char>((rate & 0xF) << 4 | (channels - 1) << 1 | 0x01);  // 16 bits
  info[13] = static_cast<char>(0xF0);
  return bytes + info;
}

std::string speexHeader(uint32_t rate, uint32_t channels) {
  std::string bytes = std::string("Speex   ") + std::string("1.2.1", 5);
  bytes = put(bytes, 28, 1, 4);   // version id
  bytes = put(bytes, 32, 80, 4);  // header size
  bytes = put(bytes, 36, rate, 4);
  bytes = put(bytes, 40, 1, 4);  // mode
  bytes = put(bytes, 44, 4, 4);  // mode bitstream version
  bytes = put(bytes, 48, channels, 4);
  return put(bytes, 52, 0, 28);  // the rest of the 80 bytes
}

TEST(CodecHeaderTest, IdentifiesEachCodecAndItsRateAndChannels) {
  struct {
    const char* name;
    std::string packet;
    Codec codec;
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t preSkip;
  } cases[] = {
      {"vorbis", vorbisHeader(2, 44100), Codec::kVorbis, 44100, 2, 0},
      {"vorbis mono", vorbisHeader(1, 22050), Codec::kVorbis, 22050, 1, 0},
      // Opus decodes at 48 kHz whatever the input's rate was.
      {"opus", opusHeader(2, 312, 16000), Codec::kOpus, 48000, 2, 312},
      {"flac", flacHeader(96000, 6), Codec::kFlac, 96000, 6, 0},
      {"flac 44.1k", flacHeader(44100, 2), Codec::kFlac, 44100, 2, 0},
      {"speex", speexHeader(16000, 1), Codec::kSpeex, 16000, 1, 0},
      {"theora", std::string("\x80theora\x03\x02\x01", 10), Codec::kTheora, 0, 0, 0},
      {"skeleton", std::string("fishead\0\x04\0", 10), Codec::kSkeleton, 0, 0, 0},
      {"other", std::string("fishbone", 8), Codec::kUnknown, 0, 0, 0},
      {"empty", "", Codec::kUnknown, 0, 0, 0},
      {"vorbis header cut before its rate", vorbisHeader(2, 44100).substr(0, 14), Codec::kUnknown,
       0, 0, 0},
      {"opus header cut", opusHeader(2, 312, 48000).substr(0, 12), Codec::kUnknown, 0, 0, 0},
      {"flac header cut", flacHeader(44100, 2).substr(0, 29), Codec::kUnknown, 0, 0, 0},
      {"speex header cut", speexHeader(8000, 1).substr(0, 51), Codec::kUnknown, 0, 0, 0},
      {"a setup header is no identification header", std::string("\x05vorbis", 7), Codec::kUnknown,
       0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CodecFacts facts =
        identifyCodec(reinterpret_cast<const uint8_t*>(c.packet.data()), c.packet.size());
    EXPECT_EQ(facts.codec, c.codec);
    EXPECT_EQ(facts.sampleRate, c.sampleRate);
    EXPECT_EQ(facts.channels, c.channels);
    EXPECT_EQ(facts.preSkip, c.preSkip);
    EXPECT_EQ(facts.headerPackets, c.codec == Codec::kVorbis ? 3u
                                   : c.codec == Codec::kOpus ? 2u
                                                             : 0u);
  }
}

// Frame sizes and counts as RFC 6716 section 3.1 lays out the TOC byte.
TEST(CodecHeaderTest, OpusPacketSamples) {
  struct {
    const char* name;
    std::string packet;
    uint32_t samples;
  } cases[] = {
      {"SILK 10 ms", std::string("\x00", 1), 480},
      {"SILK 20 ms", "\x08", 960},
      {"SILK 60 ms", "\x18", 2880},
      {"hybrid 20 ms", "\x78", 960},
      {"CELT 2.5 ms", "\x80", 120},
      {"CELT 20 ms", "\xF8", 960},
      {"two frames of the same size", "\xF9", 1920},
      {"two frames of different sizes", "\xFA", 1920},
      {"three frames, counted in the next byte", std::string("\xFB\x83", 2), 2880},
      {"a frame count missing", "\xFB", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opusPacketSamples(reinterpret_cast<const uint8_t*>(c.packet.data()), c.packet.size()),
              c.samples);
  }
}

// The table of traits is indexed by the codec: each row must be its own.
TEST(CodecHeaderTest, EveryCodecHasItsOwnRow) {
  for (const Codec codec : {Codec::kUnknown, Codec::kVorbis, Codec::kOpus, Codec::kFlac,
                            Codec::kSpeex, Codec::kTheora, Codec::kSkeleton}) {
    EXPECT_EQ(codecTraits(codec).codec, codec) << codecName(codec);
  }
}

TEST(CodecHeaderTest, NamesAndDurations) {
  EXPECT_STREQ(codecName(Codec::kVorbis), "vorbis");
  EXPECT_STREQ(codecName(Codec::kOpus), "opus");
  EXPECT_STREQ(codecName(Codec::kFlac), "flac");
  EXPECT_STREQ(codecName(Codec::kSpeex), "speex");
  EXPECT_STREQ(codecName(Codec::kTheora), "theora");
  EXPECT_STREQ(codecName(Codec::kSkeleton), "skeleton");
  EXPECT_STREQ(codecName(Codec::kUnknown), "unknown");

  CodecFacts vorbis{Codec::kVorbis, 22050, 1, 0};
  EXPECT_DOUBLE_EQ(durationSeconds(vorbis, 0, 66150), 3.0);
  EXPECT_DOUBLE_EQ(durationSeconds(vorbis, 3000000000u, 3000066150u), 3.0);
  // Opus's granule positions count the pre-skip, which is not played.
  CodecFacts opus{Codec::kOpus, 48000, 1, 312};
  EXPECT_DOUBLE_EQ(durationSeconds(opus, 0, 144312), 3.0);
  EXPECT_DOUBLE_EQ(durationSeconds(opus, 3000000000u, 3000144312u), 3.0);
  EXPECT_DOUBLE_EQ(durationSeconds(opus, 0, 100), 0.0);
  EXPECT_LT(durationSeconds(CodecFacts{}, 0, 1000), 0);
  EXPECT_LT(durationSeconds(CodecFacts{Codec::kTheora, 0, 0, 0}, 0, 1000), 0);
}

}  // namespace
}  // namespace marrowgate
