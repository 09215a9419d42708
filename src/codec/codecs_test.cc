#include "codec/codecs.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace marrowgate {
namespace {

// The first packets of real streams: those of samples/ (libvorbis' and
// libopus's), and those ffmpeg writes (its flac, libspeex and libtheora
// encoders). Skeleton's is made by hand from its layout.
const std::string kVorbisMono(  // samples/arpeggio-vorbis.ogg: 22,050 Hz, 16 kbit/s
    "\x01vorbis\x00\x00\x00\x00\x01\x22\x56\x00\x00\x00\x00\x00\x00\x80\x3E\x00\x00\x00\x00\x00"
    "\x00\xAA\x01",
    30);
const std::string kVorbisStereo(  // oggenc -q 3: 44,100 Hz, 112 kbit/s
    "\x01vorbis\x00\x00\x00\x00\x02\x44\xAC\x00\x00\x00\x00\x00\x00\x80\xB5\x01\x00\x00\x00\x00"
    "\x00\xB8\x01",
    30);
const std::string kOpusMono(  // samples/arpeggio-opus.ogg: from 22,050 Hz, pre-skip 312
    "OpusHead\x01\x01\x38\x01\x22\x56\x00\x00\x00\x00\x00", 19);
const std::string kOpusStereo(  // opusenc: from 44,100 Hz
    "OpusHead\x01\x02\x38\x01\x44\xAC\x00\x00\x00\x00\x00", 19);
const std::string kFlac6(  // 96,000 Hz, 6 channels
    "\x7F"
    "FLAC\x01\x00\x00\x01"
    "fLaC\x00\x00\x00\x22\x20\x00\x20\x00\x00\x00\x00\x01\x80\x24\x17\x70\x0A\xF0\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
    51);
const std::string kFlacStereo(  // 44,100 Hz
    "\x7F"
    "FLAC\x01\x00\x00\x01"
    "fLaC\x00\x00\x00\x22\x12\x00\x12\x00\x00\x00\x00\x00\x4A\x58\x0A\xC4\x42\xF0\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
    51);
const std::string kSpeexMono(  // 16,000 Hz
    "Speex   1.2.1\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00"
    "\x50\x00\x00\x00\x80\x3E\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00\x01\x00\x00\x00\x98\x6C"
    "\x00\x00\x40\x01\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00",
    80);
const std::string kSpeexStereo(  // 32,000 Hz
    "Speex   1.2.1\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00"
    "\x50\x00\x00\x00\x00\x7D\x00\x00\x02\x00\x00\x00\x04\x00\x00\x00\x02\x00\x00\x00\xA0\x73"
    "\x00\x00\x80\x02\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00",
    80);
const std::string kTheora(  // 64x48, 25 frames per second
    "\x80theora\x03\x02\x01\x00\x04\x00\x03\x00\x00\x40\x00\x00\x30\x00\x00\x00\x00\x00\x19\x00"
    "\x00\x00\x01\x00\x00\x01\x00\x00\x01\x00\x03\x0D\x40\x00\xD8",
    42);
// Version 4.0, presentation time 0/1000, base time 0/1000, no UTC, and
// version 4's segment length and content offset.
const std::string kSkeleton(std::string("fishead\0\x04\0\0\0", 12) + std::string(8, '\0') +
                            std::string("\xE8\x03\0\0\0\0\0\0", 8) + std::string(8, '\0') +
                            std::string("\xE8\x03\0\0\0\0\0\0", 8) + std::string(36, '\0'));

// `packet` with the 32-bit value at `offset` set to `value`.
std::string with32(std::string packet, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) packet[offset + i] = static_cast<char>(value >> (8 * i));
  return packet;
}

// Every codec's identification header, whole, cut short of its fields, and
// what is no codec's: one row a vector, run against the registry.
TEST(CodecsTest, IdentifiesEachCodecFromItsFirstPacket) {
  struct {
    const char* name;
    std::string packet;
    CodecFacts facts;  // what identifyCodec gives
  } cases[] = {
      {"vorbis",
       kVorbisMono,
       {.codec = Codec::kVorbis,
        .sampleRate = 22050,
        .channels = 1,
        .nominalBitrate = 16000,
        .headerPackets = 3}},
      {"vorbis stereo",
       kVorbisStereo,
       {.codec = Codec::kVorbis,
        .sampleRate = 44100,
        .channels = 2,
        .nominalBitrate = 112000,
        .headerPackets = 3}},
      // Signed: -1 is no nominal bitrate.
      {"vorbis of no nominal bitrate",
       with32(kVorbisStereo, 20, 0xFFFFFFFF),
       {.codec = Codec::kVorbis, .sampleRate = 44100, .channels = 2, .headerPackets = 3}},
      // The bitrates are the only fields past the rate.
      {"vorbis cut after its rate",
       kVorbisStereo.substr(0, 16),
       {.codec = Codec::kVorbis, .sampleRate = 44100, .channels = 2, .headerPackets = 3}},
      // Opus decodes at 48 kHz whatever the input's rate was.
      {"opus",
       kOpusMono,
       {.codec = Codec::kOpus,
        .sampleRate = 48000,
        .channels = 1,
        .preSkip = 312,
        .inputRate = 22050,
        .headerPackets = 2}},
      {"opus stereo",
       kOpusStereo,
       {.codec = Codec::kOpus,
        .sampleRate = 48000,
        .channels = 2,
        .preSkip = 312,
        .inputRate = 44100,
        .headerPackets = 2}},
      {"flac", kFlac6, {.codec = Codec::kFlac, .sampleRate = 96000, .channels = 6}},
      {"flac stereo", kFlacStereo, {.codec = Codec::kFlac, .sampleRate = 44100, .channels = 2}},
      {"speex", kSpeexMono, {.codec = Codec::kSpeex, .sampleRate = 16000, .channels = 1}},
      {"speex stereo", kSpeexStereo, {.codec = Codec::kSpeex, .sampleRate = 32000, .channels = 2}},
      {"theora", kTheora, {.codec = Codec::kTheora}},
      {"theora's signature alone", kTheora.substr(0, 7), {.codec = Codec::kTheora}},
      {"skeleton", kSkeleton, {.codec = Codec::kSkeleton}},
      {"vorbis cut before its rate", kVorbisMono.substr(0, 14), {}},
      {"opus cut", kOpusMono.substr(0, 18), {}},
      {"flac cut", kFlac6.substr(0, 29), {}},
      {"speex cut", kSpeexMono.substr(0, 51), {}},
      {"a signature cut", kOpusMono.substr(0, 7), {}},
      {"a setup header is no identification header", std::string("\x05vorbis", 7), {}},
      {"OpusTags", std::string("OpusTags\0\0\0\0", 12), {}},
      {"Skeleton's fisbone", std::string("fisbone\0", 8), {}},
      {"an Ogg page", std::string("OggS\0\x02", 6), {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CodecFacts facts =
        identifyCodec(reinterpret_cast<const uint8_t*>(c.packet.data()), c.packet.size());
    EXPECT_EQ(codecName(facts.codec), std::string(codecName(c.facts.codec)));
    EXPECT_EQ(facts.sampleRate, c.facts.sampleRate);
    EXPECT_EQ(facts.channels, c.facts.channels);
    EXPECT_EQ(facts.preSkip, c.facts.preSkip);
    EXPECT_EQ(facts.inputRate, c.facts.inputRate);
    EXPECT_EQ(facts.nominalBitrate, c.facts.nominalBitrate);
    EXPECT_EQ(facts.headerPackets, c.facts.headerPackets);
  }
}

// Each row of the table, as the programs read it.
TEST(CodecsTest, EveryCodecsRow) {
  struct {
    Codec codec;
    const char* name;
    const char* title;
    bool granuleCountsSamples;
    bool countsFirstAudioSamples;
    bool packs;  // packable, decodable and encodable alike, so far
  } rows[] = {
      {Codec::kUnknown, "unknown", "unknown", false, false, false},
      {Codec::kVorbis, "vorbis", "Vorbis", true, false, true},
      {Codec::kOpus, "opus", "Opus", true, true, true},
      {Codec::kFlac, "flac", "FLAC", true, false, false},
      {Codec::kSpeex, "speex", "Speex", true, false, false},
      {Codec::kTheora, "theora", "Theora", false, false, false},
      {Codec::kSkeleton, "skeleton", "Skeleton", false, false, false},
  };
  ASSERT_EQ(std::size(rows), kCodecCount);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CodecTraits& traits = codecTraits(row.codec);
    // The table is indexed by the codec: each row must be its own.
    EXPECT_EQ(traits.codec, row.codec);
    EXPECT_STREQ(traits.name, row.name);
    EXPECT_STREQ(codecName(row.codec), row.name);
    EXPECT_STREQ(traits.title, row.title);
    EXPECT_EQ(codecNamed(row.name), row.codec);
    EXPECT_EQ(traits.granuleCountsSamples, row.granuleCountsSamples);
    EXPECT_EQ(traits.firstAudioSamples != nullptr, row.countsFirstAudioSamples);
    EXPECT_EQ(traits.packable, row.packs);
    EXPECT_EQ(traits.decodable, row.packs);
    EXPECT_EQ(traits.encodable, row.packs);
  }
  EXPECT_EQ(codecNamed("Vorbis"), Codec::kUnknown);
  EXPECT_EQ(codecNamed(""), Codec::kUnknown);
  EXPECT_EQ(listCodecs(&CodecTraits::packable, true, "and"), "Vorbis and Opus");
  EXPECT_EQ(listCodecs(&CodecTraits::encodable, false, "or"), "vorbis or opus");
  EXPECT_EQ(listCodecs(&CodecTraits::granuleCountsSamples, true, "and"),
            "Vorbis, Opus, FLAC and Speex");
}

// The samples of a first audio packet: Opus's frame sizes and counts as RFC
// 6716 section 3.1 lays out the TOC byte; a Vorbis packet completes none.
TEST(CodecsTest, FirstAudioPacketSamples) {
  struct {
    const char* name;
    Codec codec;
    std::string packet;
    uint32_t samples;
  } cases[] = {
      {"SILK 10 ms", Codec::kOpus, std::string("\x00", 1), 480},
      {"SILK 20 ms", Codec::kOpus, "\x08", 960},
      {"SILK 60 ms", Codec::kOpus, "\x18", 2880},
      {"hybrid 20 ms", Codec::kOpus, "\x78", 960},
      {"CELT 2.5 ms", Codec::kOpus, "\x80", 120},
      {"CELT 20 ms", Codec::kOpus, "\xF8", 960},
      {"two frames of the same size", Codec::kOpus, "\xF9", 1920},
      {"two frames of different sizes", Codec::kOpus, "\xFA", 1920},
      {"three frames, counted in the next byte", Codec::kOpus, std::string("\xFB\x83", 2), 2880},
      {"48 frames of 2.5 ms, the most a packet holds", Codec::kOpus, std::string("\x83\x30", 2),
       5760},
      {"a frame count missing", Codec::kOpus, "\xFB", 0},
      {"empty", Codec::kOpus, "", 0},
      {"vorbis", Codec::kVorbis, "\xF8", 0},
      {"flac, not counted", Codec::kFlac, "\xF8", 0},
      {"unknown", Codec::kUnknown, "\xF8", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstAudioPacketSamples(c.codec, reinterpret_cast<const uint8_t*>(c.packet.data()),
                                      c.packet.size()),
              c.samples);
  }
}

TEST(CodecsTest, RatesAndDurations) {
  EXPECT_EQ(decodedRate(Codec::kOpus, 22050), 48000u);
  EXPECT_EQ(decodedRate(Codec::kVorbis, 22050), 22050u);
  EXPECT_EQ(decodedRate(Codec::kFlac, 96000), 96000u);

  CodecFacts vorbis{Codec::kVorbis, 22050, 1, 0};
  EXPECT_DOUBLE_EQ(durationSeconds(vorbis, 0, 66150), 3.0);
  EXPECT_DOUBLE_EQ(durationSeconds(vorbis, 3000000000u, 3000066150u), 3.0);
  // Opus's granule positions count the pre-skip, which is not played.
  CodecFacts opus{Codec::kOpus, 48000, 1, 312};
  EXPECT_DOUBLE_EQ(durationSeconds(opus, 0, 144312), 3.0);
  EXPECT_DOUBLE_EQ(durationSeconds(opus, 3000000000u, 3000144312u), 3.0);
  EXPECT_DOUBLE_EQ(durationSeconds(opus, 0, 100), 0.0);
  EXPECT_LT(durationSeconds(CodecFacts{}, 0, 1000), 0);
  // Theora's granule positions count frames.
  EXPECT_LT(durationSeconds(CodecFacts{Codec::kTheora, 25, 0, 0}, 0, 1000), 0);
}

}  // namespace
}  // namespace marrowgate
