// marrowgate-pack --like run as a real process: the round trip through
// marrowgate gives the reference container back byte for byte, filler words,
// uninterpreted header words and interleaving included; a replaced stream
// takes the old one's place while every other stream keeps its records; and
// what cannot be done is refused with one line, nothing written.
//
// Judged by marrowgate itself, by marrowgate-info, and by the reference
// decoders oggdec and opusdec (scripts/test installs them), on the bundled
// sample, on containers decorated with everything marrowgate does not
// interpret, and on a bank of real Vorbis sounds from Debian's
// sound-theme-freedesktop with fresh encodings made here.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "container/record_header.h"
#include "support/container_builder.h"
#include "support/folder_test.h"
#include "support/ogg_check.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string sample(const std::string& name) { return std::string(MARROWGATE_SAMPLES) + "/" + name; }

const uint8_t* bytesOf(const std::string& text, size_t at) {
  return reinterpret_cast<const uint8_t*>(text.data()) + at;
}

// One record of a container as it lies in the file.
struct Slot {
  std::string fillers;  // the filler words before it
  std::string header;
  std::string payload;
  uint16_t streamId = 0;
};

// The records of `container` in file order, and the bytes after the last.
std::vector<Slot> slotsOf(const std::string& container, std::string* tail = nullptr) {
  std::vector<Slot> slots;
  size_t at = 0;
  std::string fillers;
  size_t end = 0;
  while (at + kFillerWordBytes <= container.size()) {
    if (decodeStreamId(bytesOf(container, at)) == 0) {
      fillers += container.substr(at, kFillerWordBytes);
      at += kFillerWordBytes;
      continue;
    }
    if (at + kRecordHeaderBytes > container.size()) break;
    const RecordHeader header = decodeRecordHeader(bytesOf(container, at));
    if (at + kRecordHeaderBytes + header.payloadLength > container.size()) break;
    slots.push_back({fillers, container.substr(at, kRecordHeaderBytes),
                     container.substr(at + kRecordHeaderBytes, header.payloadLength),
                     header.streamId});
    fillers.clear();
    at += kRecordHeaderBytes + header.payloadLength;
    end = at;
  }
  if (tail != nullptr) *tail = container.substr(end);
  return slots;
}

// The words of a record's `header` that marrowgate does not interpret: at
// offsets 0, 20 and 28, and the tag word's low bits.
std::string headerWords(const std::string& header) {
  return header.substr(0, 2) + static_cast<char>(header[2] & 7) + header.substr(20, 4) +
         header.substr(28, 4);
}

// The bundled sample's two streams laid out anew with everything marrowgate
// does not interpret: filler words (with bits set) before some records,
// nonzero words at offsets 0, 20 and 28, tag bits, first and last flags
// other than 1, the streams interleaved in bursts of 1 to 5 records, and
// filler words and a few stray bytes after the last record.
std::string decoratedContainer(unsigned seed) {
  std::map<uint16_t, std::vector<Slot>> streams;
  for (Slot& slot : slotsOf(readFile(sample("arpeggio.mediastream_s")))) {
    streams[slot.streamId].push_back(std::move(slot));
  }
  std::mt19937 random(seed);
  auto chance = [&](unsigned in) { return random() % in == 0; };
  ContainerBuilder container;
  std::map<uint16_t, size_t> next;
  auto put = [&](uint16_t streamId) {
    const std::vector<Slot>& slots = streams[streamId];
    const size_t k = next[streamId]++;
    const RecordHeader header = decodeRecordHeader(bytesOf(slots[k].header, 0));
    if (chance(4)) {
      for (unsigned i = random() % 3; i < 3; ++i) {
        container.filler(static_cast<uint16_t>(random()), static_cast<uint16_t>(random() % 8));
      }
    }
    Record record;
    // Tag bits always on the first record, which a new stream as long keeps.
    record.tagWord = static_cast<uint16_t>(streamId | (k == 0      ? 1 + random() % 7
                                                       : chance(3) ? random() % 8
                                                                   : 0));
    record.firstFlag = k == 0 ? (chance(2) ? 1 : 2 + random() % 9) : 0;
    record.lastFlag = k + 1 == slots.size() ? (chance(2) ? 1 : 2 + random() % 9) : 0;
    record.granule = header.granule;
    record.sequenceNumber = header.sequenceNumber;
    record.payload = slots[k].payload;
    record.word0 = chance(3) ? static_cast<uint16_t>(random()) : 0;
    record.word20 = chance(3) ? static_cast<uint32_t>(random()) : 0;
    record.word28 = chance(3) ? static_cast<uint32_t>(random()) : 0;
    container.add(record);
  };
  auto burst = [&](uint16_t streamId, size_t most) {
    for (size_t n =
             std::min<size_t>(1 + random() % most, streams[streamId].size() - next[streamId]);
         n != 0; --n) {
      put(streamId);
    }
  };
  // Each stream's first 13 records in one run, so that marrowgate binds it,
  // the first stream's with a few more.
  for (int i = 0; i < 13; ++i) put(0x10);
  burst(0x10, 4);
  for (int i = 0; i < 13; ++i) put(0x20);
  while (next[0x10] < streams[0x10].size() || next[0x20] < streams[0x20].size()) {
    burst(0x10, 5);
    burst(0x20, 5);
  }
  container.filler().filler(1, 5).raw("\x01\x02\x03");
  return container.bytes();
}

// `seconds` of two decaying tones at `rate` Hz, mono, as a 16-bit WAV file.
std::string wav(double seconds, uint32_t rate) {
  std::string pcm;
  const auto frames = static_cast<uint32_t>(seconds * rate);
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const double t = static_cast<double>(frame) / rate;
    const double value = 0.4 * std::exp(-2 * std::fmod(t, 0.5)) *
                         (std::sin(2 * M_PI * 330 * t) + 0.5 * std::sin(2 * M_PI * 495 * t));
    const auto sample = static_cast<int16_t>(value * 32767);
    pcm.push_back(static_cast<char>(sample & 0xFF));
    pcm.push_back(static_cast<char>((sample >> 8) & 0xFF));
  }
  auto word = [](uint32_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) text.push_back(static_cast<char>(value >> (8 * i)));
    return text;
  };
  return "RIFF" + word(36 + static_cast<uint32_t>(pcm.size()), 4) + "WAVEfmt " + word(16, 4) +
         word(1, 2) + word(1, 2) + word(rate, 4) + word(rate * 2, 4) + word(2, 2) + word(16, 2) +
         "data" + word(static_cast<uint32_t>(pcm.size()), 4) + pcm;
}

// The first `count` packets of the Ogg stream `ogg`, one a page, as a
// stream of their own that ends with the last of them, the packet numbered
// `changed` with its last byte changed.
std::string firstPackets(const std::string& ogg, size_t count, size_t changed = SIZE_MAX) {
  ParsedOgg parsed = parseOgg(ogg);
  if (changed < parsed.pages.size()) parsed.pages[changed].packet.back() ^= 1;
  EXPECT_TRUE(parsed.ok) << parsed.error;
  std::vector<OggPacket> packets;
  for (size_t i = 0; i < count && i < parsed.pages.size(); ++i) {
    packets.push_back({parsed.pages[i].packet, parsed.pages[i].granulePosition});
  }
  return writeOggPages(1, packets);
}

// Public, for the makers of references below.
class PackLikeTest : public FolderTest {
 public:
  PackLikeTest() : FolderTest("like") {}

  // Extracts `container` with marrowgate, which must say "Done!"; its outputs.
  std::vector<std::string> extract(const std::string& container) {
    const ProcessResult result = run({MARROWGATE_BINARY, container});
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    EXPECT_TRUE(result.standardOutput.ends_with("\nDone!\n")) << result.standardOutput;
    std::vector<std::string> outputs;
    for (size_t i = 0; fs::exists(path(outputPath(container, i))); ++i) {
      outputs.push_back(outputPath(container, i));
    }
    return outputs;
  }

  // marrowgate-pack --like `reference` -o `output` with `inputs`, and `options` first.
  // Streams of any format take any slot here (--as-is): what is tested is
  // the layout; pack_sound_test.cc tests the format's guard.
  ProcessResult like(const std::string& reference, const std::string& output,
                     const std::vector<std::string>& inputs,
                     const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv{MARROWGATE_PACKER, "-q", "--as-is"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--like", reference, "-o", output});
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    return run(argv);
  }

  // Decodes `ogg` with the reference decoder of its codec; the PCM bytes.
  std::string decode(const std::string& ogg) {
    const std::string pcm = path("decoded.pcm");
    fs::remove(pcm);
    const bool opus = readFile(path(ogg)).find("OpusHead") != std::string::npos;
    const ProcessResult result =
        opus
            ? runJudge("opusdec", "opus-tools", {"--quiet", "--rate", "48000", "--float", ogg, pcm})
            : runJudge("oggdec", "vorbis-tools", {"--quiet", "--raw", "-o", pcm, ogg});
    EXPECT_EQ(result.exitStatus, 0) << ogg << ": " << result.standardError;
    return readFile(pcm);
  }

  // The stream ids marrowgate-info lists for `container`, in output order.
  std::vector<uint16_t> streamIds(const std::string& container) {
    const ProcessResult result = run({MARROWGATE_INFO, "--json", container});
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    const Json report = Json::parse(result.standardOutput);
    std::vector<uint16_t> ids;
    for (const Json& stream : report["streams"]) {
      ids.push_back(stream["streamId"].get<uint16_t>());
    }
    return ids;
  }

  // Makes "longer.opus", 5 seconds, and with `make` the reference
  // "ref.mediastream_s" of two streams, extracted into `inputs`.
  void prepareTwoStreams(const std::function<void(PackLikeTest&, const std::string&)>& make,
                         std::vector<std::string>* inputs) {
    writeFile(path("longer.wav"), wav(5, 48000));
    const ProcessResult encoded = runJudge(
        "opusenc", "opus-tools", {"--quiet", "--serial", "9", "longer.wav", "longer.opus"});
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.standardError;
    make(*this, "ref.mediastream_s");
    *inputs = extract("ref.mediastream_s");
    ASSERT_EQ(inputs->size(), 2u);
  }
};

// Makes the reference container `name` in the folder of `test`.
using MakeReference = std::function<void(PackLikeTest& test, const std::string& name)>;

MakeReference copyOf(const std::string& file) {
  return
      [file](PackLikeTest& test, const std::string& name) { fs::copy_file(file, test.path(name)); };
}
MakeReference decorated(unsigned seed) {
  return [seed](PackLikeTest& test, const std::string& name) {
    writeFile(test.path(name), decoratedContainer(seed));
  };
}
MakeReference packed(std::vector<std::string> options) {
  return [options](PackLikeTest& test, const std::string& name) {
    std::vector<std::string> argv{MARROWGATE_PACKER};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-o", name, sample("encoded/minor-arpeggio.ogg"),
                             sample("encoded/arpeggio.opus"), sample("encoded/arpeggio.ogg")});
    const ProcessResult result = test.run(argv);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  };
}

TEST_F(PackLikeTest, RoundTripGivesTheReferenceBackByteForByte) {
  const struct {
    const char* name;
    MakeReference make;
    std::vector<std::string> options;
  } cases[] = {
      {"the bundled sample", copyOf(sample("arpeggio.mediastream_s")), {}},
      {"decorated, seed 1", decorated(1), {}},
      {"decorated, seed 2", decorated(2), {}},
      {"decorated, seed 3", decorated(3), {}},
      {"three streams one after another", packed({}), {}},
      {"three streams interleaved, granules kept",
       packed({"--interleave", "--keep-granules"}),
       {"--keep-granules"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(*this, "ref.mediastream_s");
    const std::vector<std::string> outputs = extract("ref.mediastream_s");
    ASSERT_GE(outputs.size(), 2u);
    const ProcessResult result = like("ref.mediastream_s", "out.mediastream_s", outputs, c.options);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    const std::string reference = readFile(path("ref.mediastream_s"));
    const std::string made = readFile(path("out.mediastream_s"));
    EXPECT_EQ(made.size(), reference.size());
    EXPECT_TRUE(made == reference) << "not byte for byte the reference";
    startAfresh();
  }
}

// A replaced stream, longer or shorter than the one it replaces and of
// either codec: the new container extracts whole, every other stream comes
// back byte for byte as from the reference, and its records in the same
// order with the same filler words before them; the new stream decodes to
// the sound of its own encoding, under the reference stream's id, each of
// its records carrying the old one's words when there are as many;
// marrowgate-info lists the same ids in the same order.
TEST_F(PackLikeTest, ReplacedStreamTakesTheOldOnesPlace) {
  const struct {
    const char* name;
    size_t stream;            // of the reference (0: Vorbis, 134 records; 1: Opus, 153)
    std::string replacement;  // "longer.opus" is made here
    std::vector<std::string> options;
  } replacements[] = {
      {"shorter, the same codec", 0, sample("minor-arpeggio-vorbis.ogg"), {}},
      {"longer, the other codec", 0, sample("arpeggio-opus.ogg"), {}},
      {"shorter, the other codec", 1, sample("encoded/arpeggio.ogg"), {}},
      {"longer, the same codec", 1, "longer.opus", {}},
      {"the encoder's granules kept", 0, sample("encoded/arpeggio.ogg"), {"--keep-granules"}},
  };
  const struct {
    const char* name;
    MakeReference make;
  } references[] = {
      {"the bundled sample", copyOf(sample("arpeggio.mediastream_s"))},
      {"decorated", decorated(7)},
  };
  for (const auto& reference : references) {
    for (const auto& c : replacements) {
      SCOPED_TRACE(std::string(reference.name) + ", " + c.name);
      std::vector<std::string> inputs;
      ASSERT_NO_FATAL_FAILURE(prepareTwoStreams(reference.make, &inputs));
      inputs[c.stream] = c.replacement;

      const ProcessResult result =
          like("ref.mediastream_s", "out.mediastream_s", inputs, c.options);
      ASSERT_EQ(result.exitStatus, 0) << result.standardError;
      const std::vector<std::string> outputs = extract("out.mediastream_s");
      ASSERT_EQ(outputs.size(), 2u);
      for (size_t i = 0; i < outputs.size(); ++i) {
        if (i == c.stream) {
          EXPECT_FALSE(readFile(path(outputs[i])) ==
                       readFile(path(outputPath("ref.mediastream_s", i))))
              << "the old stream";
          const std::string sound = decode(outputs[i]);
          EXPECT_GT(sound.size(), 10000u);
          EXPECT_TRUE(sound == decode(c.replacement)) << "the new stream's sound";
        } else {
          EXPECT_TRUE(readFile(path(outputs[i])) == readFile(path(inputs[i])))
              << "stream " << i << " as from the reference";
        }
      }
      EXPECT_EQ(streamIds("out.mediastream_s"), streamIds("ref.mediastream_s"));

      std::map<uint16_t, std::vector<Slot>> before;
      std::map<uint16_t, std::vector<Slot>> after;
      std::string tailBefore;
      std::string tailAfter;
      for (Slot& slot : slotsOf(readFile(path("ref.mediastream_s")), &tailBefore)) {
        before[slot.streamId].push_back(std::move(slot));
      }
      for (Slot& slot : slotsOf(readFile(path("out.mediastream_s")), &tailAfter)) {
        after[slot.streamId].push_back(std::move(slot));
      }
      EXPECT_EQ(tailAfter, tailBefore) << "the bytes after the last record";
      ASSERT_EQ(after.size(), 2u);
      const uint16_t replacedId = c.stream == 0 ? 0x10 : 0x20;
      const uint16_t keptId = c.stream == 0 ? 0x20 : 0x10;
      ASSERT_EQ(after[keptId].size(), before[keptId].size());
      for (size_t k = 0; k < before[keptId].size(); ++k) {
        const Slot& was = before[keptId][k];
        const Slot& is = after[keptId][k];
        EXPECT_TRUE(was.fillers == is.fillers && was.header == is.header &&
                    was.payload == is.payload)
            << "record " << k << " of the kept stream";
      }
      const bool sameLength = after[replacedId].size() == before[replacedId].size();
      EXPECT_EQ(sameLength, std::string(c.name) == "the encoder's granules kept");
      for (size_t k = 0; k < after[replacedId].size(); ++k) {
        const Slot& slot = after[replacedId][k];
        // As long as the old stream, whatever rule its words follow or none.
        if (sameLength) {
          EXPECT_EQ(headerWords(slot.header), headerWords(before[replacedId][k].header))
              << "the words of the old record " << k;
        }
        // In the old stream's slots, after their filler words; after them,
        // with none: the sample has none, the decorated ones' follow no rule.
        EXPECT_EQ(slot.fillers, k < before[replacedId].size() ? before[replacedId][k].fillers : "")
            << "record " << k;
      }
      startAfresh();
    }
  }
}

// The words record k of stream `streamId` (0x10 or 0x20) carries in a
// stream of n records of the bank ruledContainer makes, each by a rule a
// bank may show: the same on every record, on all but the first, on all but
// the last, on all but the first and the last, a counter, one in 16 bits
// wrapping round.
RecordHeaderWords ruledWords(uint16_t streamId, size_t k, size_t n) {
  const bool first = k == 0;
  const bool last = k + 1 == n;
  RecordHeaderWords words;
  if (streamId == 0x10) {
    words.word0 = 0xBEEF;
    words.tagLowBits = first ? 3 : 0;
    words.word20 = static_cast<uint32_t>(0x1000 + 2 * k);
    words.word28 = first ? 0x11 : last ? 0x22 : 0;
  } else {
    words.word0 = static_cast<uint16_t>(0xFFF0 + k);
    words.tagLowBits = last ? 0 : 5;
    words.word20 = first ? 0 : 0xC0FFEE;
    words.word28 = last ? 0x5A : 0xA5A5A5A5;
  }
  return words;
}

// The filler words before that record: one before every record but the
// first of stream 0x10, two before every record but the last of 0x20.
std::string ruledFillers(uint16_t streamId, size_t k, size_t n) {
  const std::string word("\x44\x44\x01\x00", 4);
  if (streamId == 0x10) return k == 0 ? "" : word;
  return k + 1 == n ? "" : word + word;
}

// The bundled sample's two streams, interleaved after their first 13
// records, carrying words and filler words as ruledWords and ruledFillers
// give them.
std::string ruledContainer() {
  std::map<uint16_t, std::vector<Slot>> streams;
  for (Slot& slot : slotsOf(readFile(sample("arpeggio.mediastream_s")))) {
    streams[slot.streamId].push_back(std::move(slot));
  }
  ContainerBuilder container;
  std::map<uint16_t, size_t> next;
  auto put = [&](uint16_t streamId, size_t most) {
    const std::vector<Slot>& slots = streams[streamId];
    for (; most != 0 && next[streamId] < slots.size(); --most) {
      const size_t k = next[streamId]++;
      const RecordHeader header = decodeRecordHeader(bytesOf(slots[k].header, 0));
      const RecordHeaderWords words = ruledWords(streamId, k, slots.size());
      Record record;
      record.tagWord = static_cast<uint16_t>(streamId | words.tagLowBits);
      record.firstFlag = header.firstFlag;
      record.lastFlag = header.lastFlag;
      record.granule = header.granule;
      record.sequenceNumber = header.sequenceNumber;
      record.payload = slots[k].payload;
      record.word0 = words.word0;
      record.word20 = words.word20;
      record.word28 = words.word28;
      container.raw(ruledFillers(streamId, k, slots.size())).add(record);
    }
  };
  put(0x10, 13);
  put(0x20, 13);
  while (next[0x10] < streams[0x10].size() || next[0x20] < streams[0x20].size()) {
    put(0x10, 3);
    put(0x20, 2);
  }
  return container.bytes();
}

// A bank whose records carry words by rules: a replaced stream, longer or
// shorter, carries them by the same rules, its first and last record those
// of the old first and last, and records beyond the old ones' slots the
// filler words the rule puts before them. marrowgate extracts it whole, the
// new stream's sound as encoded and the other stream as it was.
TEST_F(PackLikeTest, ReplacedStreamKeepsTheWordsOfTheBank) {
  const struct {
    const char* name;
    size_t stream;            // of the reference (0: Vorbis, 134 records; 1: Opus, 153)
    std::string replacement;  // "longer.opus" is made here
    bool longer;
  } cases[] = {
      {"longer", 0, sample("arpeggio-opus.ogg"), true},
      {"shorter", 0, sample("minor-arpeggio-vorbis.ogg"), false},
      {"longer", 1, "longer.opus", true},
      {"shorter", 1, sample("encoded/arpeggio.ogg"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", stream " + std::to_string(c.stream));
    std::vector<std::string> inputs;
    ASSERT_NO_FATAL_FAILURE(prepareTwoStreams(
        [](PackLikeTest& test, const std::string& name) {
          writeFile(test.path(name), ruledContainer());
        },
        &inputs));
    const ProcessResult result =
        like("ref.mediastream_s", "out.mediastream_s", {},
             {"--replace", std::to_string(c.stream) + "=" + c.replacement});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<std::string> outputs = extract("out.mediastream_s");
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_TRUE(decode(outputs[c.stream]) == decode(c.replacement)) << "the new stream's sound";
    EXPECT_TRUE(readFile(path(outputs[1 - c.stream])) == readFile(path(inputs[1 - c.stream])))
        << "the other stream as from the reference";

    const uint16_t streamId = c.stream == 0 ? 0x10 : 0x20;
    size_t old = 0;
    for (const Slot& slot : slotsOf(readFile(path("ref.mediastream_s")))) {
      old += slot.streamId == streamId;
    }
    std::vector<Slot> records;
    for (Slot& slot : slotsOf(readFile(path("out.mediastream_s")))) {
      if (slot.streamId == streamId) records.push_back(std::move(slot));
    }
    const size_t n = records.size();
    EXPECT_EQ(n > old, c.longer) << n << " records, " << old << " before";
    for (size_t k = 0; k < n; ++k) {
      SCOPED_TRACE("record " + std::to_string(k) + " of " + std::to_string(n));
      const RecordHeaderWords words = decodeRecordHeaderWords(bytesOf(records[k].header, 0));
      const RecordHeaderWords expected = ruledWords(streamId, k, n);
      EXPECT_EQ(words.word0, expected.word0);
      EXPECT_EQ(words.tagLowBits, expected.tagLowBits);
      EXPECT_EQ(words.word20, expected.word20);
      EXPECT_EQ(words.word28, expected.word28);
      // An old slot's filler words stay with it; a record past them takes the rule's.
      EXPECT_EQ(records[k].fillers,
                k < old ? ruledFillers(streamId, k, old) : ruledFillers(streamId, k, n));
    }
    startAfresh();
  }
}

// --replace N=FILE gives the very bytes of the full form, every stream not
// replaced given back as marrowgate extracted it: one stream of either
// codec, longer or shorter, both streams named in any order, and a stream
// replaced by itself (the reference whole).
TEST_F(PackLikeTest, ReplaceIsTheFullFormByteForByte) {
  const struct {
    const char* name;
    MakeReference make;
  } references[] = {
      {"the bundled sample", copyOf(sample("arpeggio.mediastream_s"))},
      {"decorated, seed 3", decorated(3)},
      {"decorated, seed 7", decorated(7)},
  };
  const struct {
    const char* name;
    std::vector<std::pair<size_t, std::string>> replaced;  // stream, file ("" for its own)
  } cases[] = {
      {"the Vorbis stream, shorter", {{0, sample("minor-arpeggio-vorbis.ogg")}}},
      {"the Opus stream, longer", {{1, "longer.opus"}}},
      {"both, in reverse order",
       {{1, sample("encoded/arpeggio.ogg")}, {0, sample("arpeggio-opus.ogg")}}},
      {"a stream by itself", {{1, ""}}},
  };
  for (const auto& reference : references) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(reference.name) + ", " + c.name);
      std::vector<std::string> inputs;
      ASSERT_NO_FATAL_FAILURE(prepareTwoStreams(reference.make, &inputs));
      std::vector<std::string> options;
      for (const auto& [stream, file] : c.replaced) {
        if (!file.empty()) inputs[stream] = file;
        options.insert(options.end(), {"--replace", std::to_string(stream) + "=" + inputs[stream]});
      }
      const ProcessResult full = like("ref.mediastream_s", "full.mediastream_s", inputs);
      ASSERT_EQ(full.exitStatus, 0) << full.standardError;
      const ProcessResult replaced = like("ref.mediastream_s", "out.mediastream_s", {}, options);
      EXPECT_EQ(replaced.exitStatus, 0) << replaced.standardError;
      EXPECT_EQ(replaced.standardError, "");
      const std::string made = readFile(path("out.mediastream_s"));
      EXPECT_TRUE(made == readFile(path("full.mediastream_s"))) << "not the full form's bytes";
      if (c.replaced.front().second.empty()) {
        EXPECT_TRUE(made == readFile(path("ref.mediastream_s"))) << "not the reference";
      }
      startAfresh();
    }
  }
}

// The identification header of a stream of `codec`, as much of it as
// tells the codec and its rate; the rest of its packets are anything.
std::string identificationHeader(const std::string& codec) {
  if (codec == "FLAC") {
    // The Ogg mapping's header, then STREAMINFO: 44.1 kHz, two channels.
    std::string streamInfo(34, '\0');
    streamInfo[10] = '\x0A';
    streamInfo[11] = '\xC4';
    streamInfo[12] = '\x42';
    return std::string(
               "\x7F"
               "FLAC\x01\x00\x00\x01"
               "fLaC\x00\x00\x00\x22",
               17) +
           streamInfo;
  }
  if (codec == "Theora") return "\x80theora" + std::string(35, '\x03');
  if (codec == "Speex") {
    std::string header = "Speex   1.2" + std::string(69, '\0');
    header[36] = '\x80';  // 16000 Hz
    header[37] = '\x3E';
    header[48] = 1;  // one channel
    return header;
  }
  return {};  // the builder's own bytes: no codec at all
}

// A stream given back unchanged is copied, never packed: one that
// marrowgate-pack could not take as a new stream, of a codec it does not
// read or of none, stays as it was while another is replaced, in the
// ordered form as with --replace, which never reads it. Changed, it is
// refused: only a stream that changes must be one pack can read.
TEST_F(PackLikeTest, AStreamGivenBackUnchangedIsKeptWhateverItsCodec) {
  for (const std::string codec : {"no codec", "FLAC", "Theora", "Speex"}) {
    SCOPED_TRACE(codec);
    ContainerBuilder other;
    for (uint32_t k = 0; k < 20; ++k) {
      Record record = streamPage(0x30, k, 20);
      if (k == 0 && !identificationHeader(codec).empty()) {
        record.payload = identificationHeader(codec);
      }
      other.add(record);
    }
    writeFile(path("ref.mediastream_s"),
              readFile(sample("arpeggio.mediastream_s")) + other.bytes());
    const std::vector<std::string> inputs = extract("ref.mediastream_s");
    ASSERT_EQ(inputs.size(), 3u);
    const std::string vorbis = sample("minor-arpeggio-vorbis.ogg");
    const ProcessResult full =
        like("ref.mediastream_s", "full.mediastream_s", {vorbis, inputs[1], inputs[2]});
    ASSERT_EQ(full.exitStatus, 0) << full.standardError;
    const ProcessResult replaced =
        like("ref.mediastream_s", "out.mediastream_s", {}, {"--replace", "0=" + vorbis});
    ASSERT_EQ(replaced.exitStatus, 0) << replaced.standardError;
    EXPECT_TRUE(readFile(path("full.mediastream_s")) == readFile(path("out.mediastream_s")))
        << "the ordered form and --replace differ";
    const std::vector<std::string> outputs = extract("full.mediastream_s");
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_TRUE(readFile(path(outputs[0])) == readFile(vorbis));
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_TRUE(readFile(path(outputs[i])) == readFile(path(inputs[i]))) << "stream " << i;
    }

    const std::string kept = readFile(path(inputs[2]));
    writeFile(path("changed.ogg"), firstPackets(kept, parseOgg(kept).pages.size(), 5));
    const std::vector<std::string> before = names();
    const ProcessResult changed =
        like("ref.mediastream_s", "changed.mediastream_s", {inputs[0], inputs[1], "changed.ogg"});
    EXPECT_EQ(changed.exitStatus, 1);
    EXPECT_TRUE(changed.standardError.starts_with("marrowgate-pack: changed.ogg: logical stream "))
        << changed.standardError;
    EXPECT_EQ(changed.standardError.find('\n'), changed.standardError.size() - 1) << "one line";
    EXPECT_EQ(names(), before) << "nothing written";
    startAfresh();
  }
}

// A bank of many real encodes: Debian's sound-theme-freedesktop sounds,
// which nobody here encoded, those of Debian's emscripten tests where
// installed, and fresh Vorbis and Opus encodings of several lengths and
// rates, each that marrowgate-pack takes. Interleaved or one after
// another, the round trip gives the bank back byte for byte; with one of
// them replaced, every other comes back as it was.
TEST_F(PackLikeTest, BankOfRealEncodes) {
  std::vector<std::string> sounds;
  for (const char* folder :
       {"/usr/share/sounds/freedesktop/stereo", "/usr/share/emscripten/tests/sounds"}) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".oga" || extension == ".ogg") sounds.push_back(entry.path().string());
    }
  }
  std::sort(sounds.begin(), sounds.end());
  const struct {
    double seconds;
    uint32_t rate;
    std::vector<std::string> encoder;  // "WAV" and "OUT" stand for the files
  } fresh[] = {
      {0.4, 44100, {"oggenc", "--quiet", "-q", "0", "-o", "OUT", "WAV"}},
      {2.5, 22050, {"oggenc", "--quiet", "-q", "6", "-o", "OUT", "WAV"}},
      {7.0, 48000, {"oggenc", "--quiet", "-q", "3", "-o", "OUT", "WAV"}},
      {0.5, 48000, {"opusenc", "--quiet", "--framesize", "10", "WAV", "OUT"}},
      {3.0, 16000, {"opusenc", "--quiet", "--bitrate", "16", "WAV", "OUT"}},
      {9.0, 48000, {"opusenc", "--quiet", "--framesize", "60", "WAV", "OUT"}},
  };
  for (size_t i = 0; i < std::size(fresh); ++i) {
    const std::string name =
        "fresh" + std::to_string(i) + (fresh[i].encoder[0] == "oggenc" ? ".ogg" : ".opus");
    writeFile(path("fresh.wav"), wav(fresh[i].seconds, fresh[i].rate));
    std::vector<std::string> arguments(fresh[i].encoder.begin() + 1, fresh[i].encoder.end());
    for (std::string& argument : arguments) {
      if (argument == "WAV") argument = "fresh.wav";
      if (argument == "OUT") argument = name;
    }
    const ProcessResult encoded =
        runJudge(fresh[i].encoder[0],
                 fresh[i].encoder[0] == "oggenc" ? "vorbis-tools" : "opus-tools", arguments);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.standardError;
    sounds.push_back(path(name));
  }
  // Each sound that packs alone; some are too short for a container stream.
  std::vector<std::string> bank;
  for (const std::string& sound : sounds) {
    if (run({MARROWGATE_PACKER, "-o", "one.mediastream_s", sound}).exitStatus == 0) {
      bank.push_back(sound);
    }
  }
  ASSERT_GE(bank.size(), 30u)
      << "sound-theme-freedesktop is not installed (scripts/test installs it)";

  for (const std::string layout : {"interleaved", "one after another"}) {
    SCOPED_TRACE(layout);
    const std::string name = layout == "interleaved" ? "mixed" : "serial";
    std::vector<std::string> argv{MARROWGATE_PACKER, "-o", name + ".mediastream_s"};
    if (layout == "interleaved") argv.push_back("--interleave");
    argv.insert(argv.end(), bank.begin(), bank.end());
    const ProcessResult packedBank = run(argv);
    ASSERT_EQ(packedBank.exitStatus, 0) << packedBank.standardError;
    std::vector<std::string> inputs = extract(name + ".mediastream_s");
    ASSERT_EQ(inputs.size(), bank.size());
    ProcessResult result = like(name + ".mediastream_s", name + "-same.mediastream_s", inputs);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(readFile(path(name + "-same.mediastream_s")) ==
                readFile(path(name + ".mediastream_s")))
        << "not byte for byte the bank";

    const size_t replaced = bank.size() / 2;
    const std::string old = inputs[replaced];
    // Laid out one packet per page already, as marrowgate lays it out.
    inputs[replaced] = sample("arpeggio-opus.ogg");
    result = like(name + ".mediastream_s", name + "-changed.mediastream_s", inputs);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    // Only the streams that change named: the same bytes.
    const std::vector<std::vector<std::pair<size_t, std::string>>> replacementSets = {
        {{replaced, inputs[replaced]}},
        {{0, sample("encoded/arpeggio.opus")}, {bank.size() - 1, sample("encoded/arpeggio.ogg")}},
    };
    for (const auto& replacements : replacementSets) {
      std::vector<std::string> full = inputs;
      full[replaced] = old;
      std::vector<std::string> options;
      for (const auto& [stream, file] : replacements) {
        full[stream] = file;
        options.insert(options.end(), {"--replace", std::to_string(stream) + "=" + file});
      }
      SCOPED_TRACE(options[1]);
      ASSERT_EQ(like(name + ".mediastream_s", "full.mediastream_s", full).exitStatus, 0);
      const ProcessResult some = like(name + ".mediastream_s", "some.mediastream_s", {}, options);
      ASSERT_EQ(some.exitStatus, 0) << some.standardError;
      EXPECT_TRUE(readFile(path("some.mediastream_s")) == readFile(path("full.mediastream_s")))
          << "not the full form's bytes";
    }
    const std::vector<std::string> outputs = extract(name + "-changed.mediastream_s");
    ASSERT_EQ(outputs.size(), bank.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
      EXPECT_TRUE(readFile(path(outputs[i])) == readFile(path(inputs[i]))) << i;
    }
    EXPECT_FALSE(readFile(path(outputs[replaced])) == readFile(path(old)));
  }
}

// A stream whose packets differ from the reference's in one byte is new,
// however alike its page values: it is written from its own packets.
TEST_F(PackLikeTest, OneByteMakesAStreamNew) {
  fs::copy_file(sample("arpeggio.mediastream_s"), path("ref.mediastream_s"));
  std::vector<std::string> inputs = extract("ref.mediastream_s");
  ASSERT_EQ(inputs.size(), 2u);
  const std::string opus = readFile(path(inputs[1]));
  writeFile(path("changed.opus"), firstPackets(opus, parseOgg(opus).pages.size(), 40));
  inputs[1] = "changed.opus";
  const ProcessResult result = like("ref.mediastream_s", "out.mediastream_s", inputs);
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const std::vector<std::string> outputs = extract("out.mediastream_s");
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_TRUE(readFile(path(outputs[0])) == readFile(path(inputs[0])));
  const ParsedOgg made = parseOgg(readFile(path(outputs[1])));
  const ParsedOgg wanted = parseOgg(readFile(path("changed.opus")));
  ASSERT_TRUE(made.ok && wanted.ok);
  ASSERT_EQ(made.pages.size(), wanted.pages.size());
  for (size_t k = 0; k < made.pages.size(); ++k) {
    EXPECT_EQ(made.pages[k].packet, wanted.pages[k].packet) << k;
    EXPECT_EQ(made.pages[k].granulePosition, wanted.pages[k].granulePosition) << k;
  }
}

// The S-shaped reference of three streams: X (0x10) all but its last
// record, Z (0x30) all but its last 2, X's last, Z's last 2, then Y, whose
// first record carries X's id 0x10 and the rest 0x20. Marrowgate extracts
// it whole: after Z's records, a record 0 of X's id starts a new stream.
// The streams' payloads are the three encoded samples'; Y's granule
// positions, but for its headers' 0, are `yGranuleShift` later.
MakeReference sShaped(uint32_t yGranuleShift = 0) {
  return [yGranuleShift](PackLikeTest& test, const std::string& name) {
    packed({})(test, "three.mediastream_s");
    std::map<uint16_t, std::vector<Slot>> streams;
    for (Slot& slot : slotsOf(readFile(test.path("three.mediastream_s")))) {
      streams[slot.streamId].push_back(std::move(slot));
    }
    fs::remove(test.path("three.mediastream_s"));
    ContainerBuilder container;
    // Record k of the packed stream `from`, carrying `tagWord`.
    auto put = [&](uint16_t from, size_t k, uint16_t tagWord, uint32_t shift = 0) {
      const Slot& slot = streams[from][k];
      const RecordHeader header = decodeRecordHeader(bytesOf(slot.header, 0));
      Record record;
      record.tagWord = tagWord;
      record.firstFlag = header.firstFlag;
      record.lastFlag = header.lastFlag;
      record.granule = header.granule == 0 ? 0 : header.granule + shift;
      record.sequenceNumber = header.sequenceNumber;
      record.payload = slot.payload;
      container.add(record);
    };
    const size_t x = streams[0x10].size();
    const size_t z = streams[0x20].size();
    for (size_t k = 0; k + 1 < x; ++k) put(0x10, k, 0x10);
    for (size_t k = 0; k + 2 < z; ++k) put(0x20, k, 0x30);
    put(0x10, x - 1, 0x10);
    for (size_t k = z - 2; k < z; ++k) put(0x20, k, 0x30);
    for (size_t k = 0; k < streams[0x30].size(); ++k) {
      put(0x30, k, k == 0 ? 0x10 : 0x20, yGranuleShift);
    }
    writeFile(test.path(name), container.bytes());
  };
}

// Where a replaced stream's records, fewer or more than the old one's, would
// leave a stream's first record, which carries X's id, right after a record
// of X: marrowgate would take it as X's next record ("Bad seqno!"). Pack
// proves its layout with marrowgate's own rules and moves X's records
// before the record in front of them: the container extracts whole, every
// stream as given, the unchanged ones byte for byte as in the reference.
TEST_F(PackLikeTest, MendsALayoutWhereAStreamWouldStartAfterItsOwnId) {
  const struct {
    const char* name;
    MakeReference make;
    size_t stream;   // replaced by an Opus file of
    double seconds;  // this length
  } cases[] = {
      // Z's last 2 slots vanish, X's last record then right before Y's first.
      {"fewer records", sShaped(), 1, 1},
      // X's extra records go before Y's first run, which ends later.
      {"extra records", sShaped(48000 * 60), 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("in.wav"), wav(c.seconds, 48000));
    const ProcessResult encoded =
        runJudge("opusenc", "opus-tools", {"--quiet", "--serial", "9", "in.wav", "in.opus"});
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.standardError;
    c.make(*this, "S.mediastream_s");
    const std::vector<std::string> inputs = extract("S.mediastream_s");
    ASSERT_EQ(inputs.size(), 3u);
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(replace ? "--replace" : "inputs in order");
      std::vector<std::string> arguments = inputs;
      arguments[c.stream] = "in.opus";
      if (replace) arguments = {"--replace", std::to_string(c.stream) + "=in.opus"};
      const ProcessResult result = like("S.mediastream_s", "T.mediastream_s", arguments);
      ASSERT_EQ(result.exitStatus, 0) << result.standardError;
      EXPECT_EQ(result.standardError, "");
      const std::vector<std::string> outputs = extract("T.mediastream_s");
      ASSERT_EQ(outputs.size(), 3u);
      for (size_t i = 0; i < 3; ++i) {
        if (i == c.stream) {
          EXPECT_TRUE(decode(outputs[i]) == decode("in.opus")) << "the new stream's sound";
        } else {
          EXPECT_TRUE(readFile(path(outputs[i])) == readFile(path(inputs[i]))) << "stream " << i;
        }
      }
      EXPECT_EQ(streamIds("T.mediastream_s"), streamIds("S.mediastream_s"));
    }
    startAfresh();
  }
}

// Where the header of the record of stream `streamId` numbered `sequence`
// starts in `container`.
size_t recordAt(const std::string& container, uint16_t streamId, uint32_t sequence) {
  size_t at = 0;
  for (const Slot& slot : slotsOf(container)) {
    at += slot.fillers.size();
    if (slot.streamId == streamId &&
        decodeRecordHeader(bytesOf(slot.header, 0)).sequenceNumber == sequence) {
      return at;
    }
    at += slot.header.size() + slot.payload.size();
  }
  ADD_FAILURE() << "no record " << sequence << " of stream " << streamId;
  return 0;
}

// Writes `bytes` over the file at `path` from `offset` on, in place.
void writeInPlace(const std::string& path, size_t offset, const std::string& bytes) {
  const int file = open(path.c_str(), O_WRONLY);
  ASSERT_GE(file, 0) << path;
  EXPECT_EQ(pwrite(file, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  close(file);
}

// A reference changed in place (its size the same) while the run waits for
// its last input, a FIFO fed late, is refused with one line and nothing
// written, whether the stream it feeds is kept or replaced: its
// modification time says so, and when a writer has put that back, the
// header words of the records copied from it, checked against the index of
// the first reading. So does a reference that grew.
TEST_F(PackLikeTest, ReferenceChangedWhileReadIsRefused) {
  const std::string reference = readFile(sample("arpeggio.mediastream_s"));
  // Of stream 0, given in a file before the FIFO and copied.
  const size_t record = recordAt(reference, 0x10, 20);
  const struct {
    const char* name;
    std::function<void(const std::string& file)> change;
    bool timePutBack;
  } changes[] = {
      {"nothing", [](const std::string&) {}, false},
      {"a sequence number word",
       [&](const std::string& file) { writeInPlace(file, record + kSequenceNumberOffset, "\x15"); },
       false},
      {"4 payload bytes",
       [&](const std::string& file) {
         writeInPlace(file, record + kRecordHeaderBytes + 8, "abcd");
       },
       false},
      {"4 bytes more at its end",
       [&](const std::string& file) { writeInPlace(file, reference.size(), "abcd"); }, false},
      {"a sequence number word, the modification time put back",
       [&](const std::string& file) { writeInPlace(file, record + kSequenceNumberOffset, "\x15"); },
       true},
      {"a granule word, the modification time put back",
       [&](const std::string& file) { writeInPlace(file, record + kGranuleOffset, "\xFF"); }, true},
  };
  for (const bool replaced : {false, true}) {
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(c.name) + (replaced ? ", the fed stream replaced" : ""));
      const std::string file = path("ref.mediastream_s");
      writeFile(file, reference);
      const std::vector<std::string> inputs = extract("ref.mediastream_s");
      ASSERT_EQ(inputs.size(), 2u);
      const std::string opus = readFile(path(inputs[1]));
      const std::string fed = replaced ? firstPackets(opus, parseOgg(opus).pages.size(), 40) : opus;
      const auto time = fs::file_time_type::clock::now() - std::chrono::hours(24);
      fs::last_write_time(file, time);
      ASSERT_EQ(mkfifo(path("late.ogg").c_str(), 0600), 0);
      const std::vector<std::string> before = names();

      ProcessResult result;
      std::atomic<bool> ended = false;
      std::thread run([&] {
        result = like("ref.mediastream_s", "out.mediastream_s", {inputs[0], "late.ogg"});
        ended = true;
      });
      // Open once the run opens it: the reference is indexed and stream 0
      // compared with it by then.
      int fifo = -1;
      while (!ended && (fifo = open(path("late.ogg").c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
        usleep(1000);
      }
      if (fifo >= 0) {
        c.change(file);
        if (c.timePutBack) fs::last_write_time(file, time);
        fcntl(fifo, F_SETFL, 0);
        EXPECT_EQ(write(fifo, fed.data(), fed.size()), static_cast<ssize_t>(fed.size()));
        close(fifo);
      }
      run.join();
      ASSERT_GE(fifo, 0) << "the run never read its FIFO: " << result.standardError;
      if (std::string(c.name) == "nothing") {
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        if (!replaced) {
          EXPECT_TRUE(readFile(path("out.mediastream_s")) == reference);
        }
      } else {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardError,
                  "marrowgate-pack: ref.mediastream_s: changed while it was read\n");
        EXPECT_EQ(names(), before) << "nothing written";
      }
      startAfresh();
    }
  }
}

TEST_F(PackLikeTest, RefusesWhatItCannotDoAndWritesNothing) {
  const std::string reference = readFile(sample("arpeggio.mediastream_s"));
  // The sample without the record of page 40 of its Opus stream.
  std::string broken;
  size_t foundAt = 0;  // where page 41 stands then
  for (const Slot& slot : slotsOf(reference)) {
    const uint32_t sequence = decodeRecordHeader(bytesOf(slot.header, 0)).sequenceNumber;
    if (slot.streamId == 0x20 && sequence == 40) continue;
    if (slot.streamId == 0x20 && sequence == 41) foundAt = broken.size();
    broken += slot.fillers + slot.header + slot.payload;
  }
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string refusal;  // the line's start, after "marrowgate-pack: "
  } cases[] = {
      {"one input too few",
       {"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "a.ogg"},
       "ref.mediastream_s holds 2 streams and 1 input was given; --like takes one input for "
       "each stream, in order"},
      {"one input too many",
       {"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "a.ogg", "b.ogg", "a.ogg"},
       "ref.mediastream_s holds 2 streams and 3 inputs were given"},
      {"a reference that is no container",
       {"--like", "a.ogg", "-o", "out.mediastream_s", "a.ogg", "b.ogg"},
       "a.ogg: marrowgate would not extract it whole: Bad seqno!, at the record at offset 0, "
       "stream 0x5360"},
      {"an empty reference",
       {"--like", "empty.mediastream_s", "-o", "out.mediastream_s", "a.ogg", "b.ogg"},
       "empty.mediastream_s: marrowgate would not extract it whole: Stream ended unidentified, "
       "at the end of the input, offset 0"},
      {"a broken reference",
       {"--like", "broken.mediastream_s", "-o", "out.mediastream_s", "a.ogg", "b.ogg"},
       "broken.mediastream_s: marrowgate would not extract it whole: Bad seqno!, at the record "
       "at offset " +
           std::to_string(foundAt) + ", stream 0x20: expected sequence number 40, found 41"},
      {"a missing reference",
       {"--like", "missing.mediastream_s", "-o", "out.mediastream_s", "a.ogg", "b.ogg"},
       "missing.mediastream_s: cannot open: No such file or directory"},
      {"a folder for a reference",
       {"--like", ".", "-o", "out.mediastream_s", "a.ogg", "b.ogg"},
       ". is a directory; --like reads a regular file"},
      {"the output is the reference",
       {"--like", "ref.mediastream_s", "-o", "ref.mediastream_s", "a.ogg", "b.ogg"},
       "ref.mediastream_s is the reference ref.mediastream_s; the output must be another file"},
      {"the output is the reference under another name",
       {"--like", "ref.mediastream_s", "-o", "link.mediastream_s", "a.ogg", "b.ogg"},
       "link.mediastream_s is the reference ref.mediastream_s; the output must be another file"},
      {"the output is a symbolic link to the reference",
       {"--like", "ref.mediastream_s", "-o", "symlink.mediastream_s", "a.ogg", "b.ogg"},
       "symlink.mediastream_s is the reference ref.mediastream_s; the output must be another "
       "file"},
      {"an input of two logical streams",
       {"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "a.ogg", "chained.ogg"},
       "chained.ogg: 2 logical streams; with --like each input holds one"},
      {"an input too short for a container stream",
       {"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "a.ogg", "short.opus"},
       "short.opus: 12 packets, and output 1 needs at least 13 to bind in a container: give the "
       "sound as WAV, or --convert"},
      {"--replace of a stream the reference lacks",
       {"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "--replace", "2=a.ogg"},
       "ref.mediastream_s holds 2 streams, numbered from 0; --replace 2=a.ogg names none of them"},
      {"--replace of the same stream twice",
       {"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "--replace", "1=b.ogg",
        "--replace", "01=a.ogg"},
       "--replace 1=b.ogg and --replace 01=a.ogg replace the same stream"},
      {"--replace with a file pack cannot take",
       {"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "--replace", "1=short.opus"},
       "short.opus: 12 packets, and output 1 needs at least 13 to bind in a container: give the "
       "sound as WAV, or --convert"},
      {"--replace with a file of two logical streams",
       {"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "--replace", "0=chained.ogg"},
       "chained.ogg: 2 logical streams; with --like each input holds one"},
      {"--replace without --like",
       {"-o", "out.mediastream_s", "--replace", "1=b.ogg"},
       "--replace 1=b.ogg without --like; it names a stream of the reference"},
      {"--replace with an input in order",
       {"--like", "ref.mediastream_s", "-o", "out.mediastream_s", "--replace", "1=b.ogg", "a.ogg"},
       "a.ogg: an input given in order besides --replace; the streams not replaced are the "
       "reference's own"},
      {"--replace onto the reference",
       {"--like", "ref.mediastream_s", "-o", "a.ogg", "--replace", "1=a.ogg"},
       "a.ogg is the input a.ogg; the output must be another file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("ref.mediastream_s"), reference);
    writeFile(path("broken.mediastream_s"), broken);
    writeFile(path("empty.mediastream_s"), "");
    fs::create_hard_link(path("ref.mediastream_s"), path("link.mediastream_s"));
    fs::create_symlink("ref.mediastream_s", path("symlink.mediastream_s"));
    const std::vector<std::string> outputs = extract("ref.mediastream_s");
    fs::rename(path(outputs[0]), path("a.ogg"));
    fs::rename(path(outputs[1]), path("b.ogg"));
    writeFile(path("chained.ogg"), readFile(path("a.ogg")) + readFile(path("b.ogg")));
    writeFile(path("short.opus"), firstPackets(readFile(path("b.ogg")), 12));
    const std::vector<std::string> before = names();
    std::vector<std::string> argv{MARROWGATE_PACKER};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = run(argv);
    EXPECT_EQ(result.exitStatus, 1);
    const std::string expected = "marrowgate-pack: " + c.refusal;
    EXPECT_EQ(result.standardError.substr(0, expected.size()), expected) << result.standardError;
    EXPECT_EQ(result.standardError.find('\n'), result.standardError.size() - 1) << "one line";
    EXPECT_EQ(names(), before) << "nothing written, nothing removed";
    EXPECT_TRUE(readFile(path("ref.mediastream_s")) == reference);
    startAfresh();
  }
}

}  // namespace
}  // namespace marrowgate::test
