// marrowgate-info run as a real process on containers built record by record:
// the facts of every stream, and the outcome marrowgate reaches, with the
// offsets computed from the fixture as it is built. Its JSON is read back by
// nlohmann-json; marrowgate itself runs on every broken fixture to show that
// info reports its error exactly as it prints it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/broken_containers.h"
#include "support/container_builder.h"
#include "support/folder_test.h"
#include "support/ogg_check.h"
#include "support/output_path.h"
#include "support/process.h"

namespace marrowgate::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const char kInput[] = "in.mediastream_s";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> all;
  std::istringstream in(line);
  for (std::string field; in >> field;) all.push_back(field);
  return all;
}

std::string hexId(uint16_t streamId) {
  std::ostringstream out;
  out << "0x" << std::hex << streamId;
  return out.str();
}

class InfoTest : public FolderTest {
 protected:
  InfoTest() : FolderTest("info") {}

  // Runs info on `container`, text (with `textOption`, if any) and JSON;
  // checks that it wrote nothing.
  void survey(const ContainerBuilder& container, ProcessResult* text, Json* json,
              const std::string& textOption = "") {
    writeFile((directory_ / kInput).string(), container.bytes());
    *text = textOption.empty() ? run({MARROWGATE_INFO, kInput})
                               : run({MARROWGATE_INFO, textOption, kInput});
    ProcessResult asJson = run({MARROWGATE_INFO, "--json", kInput});
    EXPECT_EQ(asJson.exitStatus, text->exitStatus);
    *json = Json::parse(asJson.standardOutput);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1)
        << "info writes no file";
  }
};

// Two complete streams with real identification headers and one of unknown
// codec: every column, the granule positions with --granules, and the same
// in JSON. No stream has header words or filler words: no column of them.
TEST_F(InfoTest, GoodContainer) {
  struct Stream {
    uint16_t id;
    uint32_t records;
    std::string firstPacket;
    std::vector<std::string> facts;  // codec, rate, channels, duration
    uint32_t firstGranule;           // of the first audio record
  } streams[] = {
      // Record n has granule position 960 n (streamPage), so the last is 960 (records - 1).
      // Vorbis audio starts after 3 headers, with a packet that completes no sample:
      // (18240 - 2880) / 44100.
      {0x10, 20, vorbisHeader(2, 44100), {"vorbis", "44100", "2", "0.348"}, 2880},
      // Opus audio after 2 headers, its first packet of 960 samples: (14400 - 960) / 48000.
      {0x28, 16, opusHeader(1), {"opus", "48000", "1", "0.280"}, 1920},
      {0x30, 13, "not a known header", {"unknown", "-", "-", "-"}, 0},
  };
  ContainerBuilder container;
  std::vector<uint64_t> payloadBytes;
  for (const Stream& stream : streams) {
    payloadBytes.push_back(0);
    for (uint32_t sequence = 0; sequence < stream.records; ++sequence) {
      Record record = streamPage(stream.id, sequence, stream.records);
      if (sequence == 0) record.payload = stream.firstPacket;
      if (sequence == 2 && stream.facts[0] == "opus") record.payload = "\xF8";  // CELT, 20 ms
      payloadBytes.back() += record.payload.size();
      container.add(record);
    }
  }
  ProcessResult text;
  Json json;
  survey(container, &text, &json, "--granules");
  EXPECT_EQ(text.exitStatus, 0) << text.standardError;
  const ProcessResult plain = run({MARROWGATE_INFO, kInput});
  EXPECT_EQ(plain.exitStatus, 0) << plain.standardError;

  const std::vector<std::string> printed = lines(text.standardOutput);
  const std::vector<std::string> printedPlain = lines(plain.standardOutput);
  ASSERT_EQ(printed.size(), 1 + std::size(streams) + 1) << text.standardOutput;
  ASSERT_EQ(printedPlain.size(), printed.size()) << plain.standardOutput;
  EXPECT_EQ(fields(printedPlain[0]),
            (std::vector<std::string>{"output", "stream", "codec", "rate", "channels", "records",
                                      "payload", "bytes", "duration"}));
  EXPECT_EQ(fields(printed[0]),
            (std::vector<std::string>{"output", "stream", "codec", "rate", "channels", "records",
                                      "payload", "bytes", "first", "granule", "last", "granule",
                                      "duration"}));
  EXPECT_EQ(printed.back(), "Done!");
  ASSERT_EQ(json["streams"].size(), std::size(streams));
  EXPECT_EQ(json["outcome"]["message"], "Done!");
  EXPECT_EQ(json["outcome"]["kind"], "done");
  EXPECT_EQ(json["outcome"]["exitStatus"], 0);
  EXPECT_TRUE(json["outcome"]["recordOffset"].is_null());
  EXPECT_EQ(json["inputBytes"], container.bytes().size());
  for (size_t i = 0; i < std::size(streams); ++i) {
    const Stream& stream = streams[i];
    SCOPED_TRACE(hexId(stream.id));
    const std::string lastGranule = std::to_string(960 * (stream.records - 1));
    std::vector<std::string> expected{std::to_string(i),
                                      hexId(stream.id),
                                      stream.facts[0],
                                      stream.facts[1],
                                      stream.facts[2],
                                      std::to_string(stream.records),
                                      std::to_string(payloadBytes[i]),
                                      stream.facts[3]};
    if (stream.facts[3] != "-") expected.push_back("s");
    EXPECT_EQ(fields(printedPlain[1 + i]), expected);
    expected.insert(expected.begin() + 7, {std::to_string(stream.firstGranule), lastGranule});
    EXPECT_EQ(fields(printed[1 + i]), expected);

    const Json& entry = json["streams"][i];
    EXPECT_EQ(entry["output"], i);
    EXPECT_EQ(entry["streamId"], stream.id);
    EXPECT_EQ(entry["codec"], stream.facts[0]);
    EXPECT_EQ(entry["records"], stream.records);
    EXPECT_EQ(entry["payloadBytes"], payloadBytes[i]);
    EXPECT_EQ(entry["firstGranule"], stream.firstGranule);
    EXPECT_EQ(entry["lastGranule"], 960 * (stream.records - 1));
    EXPECT_EQ(entry["complete"], true);
    if (stream.facts[1] == "-") {
      EXPECT_TRUE(entry["sampleRate"].is_null());
      EXPECT_TRUE(entry["channels"].is_null());
      EXPECT_TRUE(entry["durationSeconds"].is_null());
    } else {
      EXPECT_EQ(entry["sampleRate"], std::stoul(stream.facts[1]));
      EXPECT_EQ(entry["channels"], std::stoul(stream.facts[2]));
      EXPECT_NEAR(entry["durationSeconds"].get<double>(), std::stod(stream.facts[3]), 0.0005);
    }
  }
}

// What marrowgate does not interpret, per stream: the records whose header
// carries a nonzero word at offset 0, 20 or 28 or tag bits, each counted
// once even when marrowgate reads it twice (the switch to another stream
// steps back over it), and the filler words before its records, those
// after the last record belonging to none.
TEST_F(InfoTest, HeaderWordsAndFillerWords) {
  struct Mark {
    uint16_t streamId;
    uint32_t sequence;
    uint32_t fillers;  // before the record
    uint16_t word0;
    uint16_t tagLowBits;
    uint32_t word20;
    uint32_t word28;
  };
  const Mark marks[] = {
      {0x10, 0, 2, 0, 0, 0, 0},       // fillers before the first record of the file
      {0x10, 3, 0, 0x1234, 0, 0, 0},  // each word alone
      {0x10, 4, 0, 0, 4, 0, 0},       {0x10, 5, 0, 0, 0, 1, 0}, {0x10, 6, 1, 0, 0, 0, 0x80000000},
      {0x18, 0, 3, 0, 7, 0, 0},        // after a stream's end, before the next one's start
      {0x18, 14, 1, 1, 1, 1, 1},       // read twice, after a switch from 0x10
      {0x10, 15, 0, 0, 0, 0, 0x1f40},  // read twice, after a switch from 0x18
      {0x18, 15, 4, 0, 0, 0, 0},
  };
  ContainerBuilder container;
  auto add = [&](uint16_t streamId, uint32_t sequence, uint32_t pageCount) {
    Record record = streamPage(streamId, sequence, pageCount);
    for (const Mark& mark : marks) {
      if (mark.streamId != streamId || mark.sequence != sequence) continue;
      for (uint32_t i = 0; i < mark.fillers; ++i) container.filler(static_cast<uint16_t>(i), 7);
      record.word0 = mark.word0;
      record.tagWord = static_cast<uint16_t>(streamId | mark.tagLowBits);
      record.word20 = mark.word20;
      record.word28 = mark.word28;
    }
    container.add(record);
  };
  // 0x10 bound after 13 records, then 0x18 begins and is bound, and the
  // rest of both alternate.
  for (uint32_t k = 0; k < 14; ++k) add(0x10, k, 20);
  for (uint32_t k = 0; k < 14; ++k) add(0x18, k, 20);
  for (uint32_t k = 14; k < 20; ++k) {
    add(0x18, k, 20);
    add(0x10, k, 20);
  }
  container.filler().filler();
  ProcessResult text;
  Json json;
  survey(container, &text, &json);
  ASSERT_EQ(text.exitStatus, 0) << text.standardOutput;
  const struct {
    uint64_t withWords;
    uint64_t fillers;
  } expected[] = {{5, 3}, {2, 8}};
  const std::vector<std::string> printed = lines(text.standardOutput);
  ASSERT_EQ(printed.size(), 4u) << text.standardOutput;
  EXPECT_EQ(fields(printed[0]).back(), "words") << "the headings end with both counts";
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> columns = fields(printed[1 + i]);
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns[columns.size() - 2], std::to_string(expected[i].withWords));
    EXPECT_EQ(columns.back(), std::to_string(expected[i].fillers));
    EXPECT_EQ(json["streams"][i]["recordsWithHeaderWords"], expected[i].withWords);
    EXPECT_EQ(json["streams"][i]["fillerWords"], expected[i].fillers);
  }
}

// Broken containers: the error as marrowgate prints it, and where. Each
// offset is computed from the fixture as it is built.
TEST_F(InfoTest, BrokenContainers) {
  for (const BrokenContainer& c : brokenContainers()) {
    SCOPED_TRACE(c.name);
    ProcessResult text;
    Json json;
    survey(c.container, &text, &json);
    EXPECT_EQ(text.exitStatus, c.exitStatus);

    ProcessResult extractor = run({MARROWGATE_BINARY, kInput});
    const std::vector<std::string> extracted = lines(extractor.standardOutput);
    ASSERT_FALSE(extracted.empty());
    EXPECT_EQ(extracted.back(), c.message) << "marrowgate's own last line";
    EXPECT_EQ(extractor.exitStatus, c.exitStatus);

    std::string where;
    if (c.atRecord) {
      where =
          "at the record at offset " + std::to_string(c.offset) + ", stream " + hexId(c.streamId);
    } else {
      where = "at the end of the input, offset " + std::to_string(c.container.bytes().size());
      if (c.streamId != 0) where += ", stream " + hexId(c.streamId);
    }
    if (c.expected >= 0) {
      where += ": expected sequence number " + std::to_string(c.expected) + ", found " +
               std::to_string(c.found);
    }
    const std::vector<std::string> printed = lines(text.standardOutput);
    ASSERT_GE(printed.size(), 3u) << text.standardOutput;
    EXPECT_EQ(printed[printed.size() - 2], c.message);
    EXPECT_EQ(printed.back(), where);

    // A stream is complete when the extractor's file of it ends with the
    // end-of-stream page.
    for (const Json& stream : json["streams"]) {
      const std::string output = outputPath(kInput, stream["output"].get<size_t>());
      const ParsedOgg parsed = parseOgg(readFile((directory_ / output).string()));
      const bool ended = parsed.ok && !parsed.pages.empty() && parsed.pages.back().lastPage;
      EXPECT_EQ(stream["complete"], ended) << output;
    }

    const Json& outcome = json["outcome"];
    EXPECT_EQ(outcome["exitStatus"], c.exitStatus);
    EXPECT_EQ(outcome["message"], c.message);
    EXPECT_EQ(outcome["kind"], c.kind);
    EXPECT_EQ(outcome["location"], where);  // as the text gives it
    EXPECT_EQ(outcome["atEndOfInput"], !c.atRecord);
    if (c.atRecord) {
      EXPECT_EQ(outcome["recordOffset"], c.offset);
    } else {
      EXPECT_TRUE(outcome["recordOffset"].is_null());
    }
    if (c.streamId != 0) {
      EXPECT_EQ(outcome["streamId"], c.streamId);
    } else {
      EXPECT_TRUE(outcome["streamId"].is_null());
    }
    if (c.expected >= 0) {
      EXPECT_EQ(outcome["expectedSequence"], c.expected);
      EXPECT_EQ(outcome["foundSequence"], c.found);
    } else {
      EXPECT_TRUE(outcome["expectedSequence"].is_null());
      EXPECT_TRUE(outcome["foundSequence"].is_null());
    }
    startAfresh();  // the extractor's outputs go
  }
}

// A stream that does not start at granule position 0, as one cut from a
// longer stream or a live capture: its first audio position is reported,
// and its duration is the same as when it starts at 0.
TEST_F(InfoTest, StreamNotStartingAtZero) {
  constexpr uint32_t kAudio = 50;  // packets of 20 ms: one second, less the pre-skip
  std::string head = opusHeader(2);
  head[10] = static_cast<char>(312 & 0xFF);  // pre-skip 312
  head[11] = static_cast<char>(312 >> 8);
  for (const uint32_t shift : {0u, 3000000000u}) {
    SCOPED_TRACE(shift);
    ContainerBuilder container;
    for (uint32_t sequence = 0; sequence < 2 + kAudio; ++sequence) {
      Record record = streamPage(0x10, sequence, 2 + kAudio);
      record.payload = sequence == 0 ? head : sequence == 1 ? "OpusTags" : "\xF8 audio";
      record.granule = sequence < 2 ? 0 : shift + 960 * (sequence - 1);
      container.add(record);
    }
    ProcessResult text;
    Json json;
    survey(container, &text, &json, "--granules");
    EXPECT_EQ(text.exitStatus, 0) << text.standardError;
    const std::vector<std::string> printed = lines(text.standardOutput);
    ASSERT_EQ(printed.size(), 3u) << text.standardOutput;
    const std::vector<std::string> columns = fields(printed[1]);
    ASSERT_EQ(columns.size(), 11u) << printed[1];
    EXPECT_EQ(columns[7], std::to_string(shift + 960));
    EXPECT_EQ(columns[8], std::to_string(shift + 960 * kAudio));
    EXPECT_EQ(columns[9], "0.994");  // (48000 - 312) / 48000
    const Json& entry = json["streams"][0];
    EXPECT_EQ(entry["firstGranule"], shift + 960);
    EXPECT_NEAR(entry["durationSeconds"].get<double>(), (48000.0 - 312) / 48000, 1e-9);
    startAfresh();
  }
}

// The bundled sample: codec facts from real Vorbis and Opus headers, and
// counts that match the streams marrowgate gives back from it.
TEST_F(InfoTest, BundledSample) {
  const std::string samples = MARROWGATE_SAMPLES;
  ProcessResult result = run({MARROWGATE_INFO, "--json", samples + "/arpeggio.mediastream_s"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  const Json json = Json::parse(result.standardOutput);
  struct {
    const char* laidOut;
    const char* codec;
    uint32_t rate;
  } expected[] = {{"arpeggio-vorbis.ogg", "vorbis", 22050}, {"arpeggio-opus.ogg", "opus", 48000}};
  ASSERT_EQ(json["streams"].size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].laidOut);
    const ParsedOgg parsed = parseOgg(readFile(samples + "/" + expected[i].laidOut));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    uint64_t bytes = 0;
    for (const ParsedPage& page : parsed.pages) bytes += page.packet.size();
    const Json& stream = json["streams"][i];
    EXPECT_EQ(stream["codec"], expected[i].codec);
    EXPECT_EQ(stream["sampleRate"], expected[i].rate);
    EXPECT_EQ(stream["channels"], 1);  // the arpeggio is mono
    EXPECT_EQ(stream["records"], parsed.pages.size());
    EXPECT_EQ(stream["payloadBytes"], bytes);
    EXPECT_EQ(stream["lastGranule"], parsed.pages.back().granulePosition);
    // A 3-second sound.
    EXPECT_NEAR(stream["durationSeconds"].get<double>(), 3.0, 0.001);
  }
}

// Through a pipe or a FIFO, as marrowgate reads them, info reports exactly
// what it reports on the file, the input's length included: read to its end
// even when the outcome comes early.
TEST_F(InfoTest, PipesAndFifosReadAsFiles) {
  std::vector<ContainerBuilder> containers(3);
  containers[0].stream(0x10, 20).stream(0x18, 14);
  containers[1].pages(0x10, 0, 15, 20).add(streamPage(0x10, 16, 20)).stream(0x18, 14);
  containers[2].stream(0x10, 20);
  const std::string cut = containers[2].bytes() + std::string(20, '\x01');  // inside a header
  for (size_t i = 0; i < containers.size(); ++i) {
    SCOPED_TRACE(i);
    writeFile((directory_ / kInput).string(), i == 2 ? cut : containers[i].bytes());
    for (const std::string format : {"--json", "--text"}) {
      std::vector<std::string> options;
      if (format == "--json") options.push_back(format);
      std::vector<std::string> direct = {MARROWGATE_INFO};
      direct.insert(direct.end(), options.begin(), options.end());
      direct.push_back(kInput);
      const ProcessResult file = run(direct);
      ASSERT_NE(file.exitStatus, 2) << file.standardError;
      const std::string flags = options.empty() ? "" : " " + options[0];
      const std::string scripts[] = {
          "cat " + std::string(kInput) + " | \"$0\"" + flags + " /dev/stdin",
          "mkfifo fifo && { cat " + std::string(kInput) + " > fifo & } && \"$0\"" + flags +
              " fifo; status=$?; rm fifo; exit $status",
      };
      for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        const ProcessResult piped = run({"/bin/sh", "-c", script, MARROWGATE_INFO});
        EXPECT_EQ(piped.exitStatus, file.exitStatus) << piped.standardError;
        EXPECT_EQ(piped.standardError, "");
        if (options.empty()) {
          EXPECT_EQ(piped.standardOutput, file.standardOutput);
        } else {
          Json fromFile = Json::parse(file.standardOutput);
          Json fromPipe = Json::parse(piped.standardOutput, nullptr, false);
          ASSERT_FALSE(fromPipe.is_discarded()) << piped.standardOutput;
          fromFile.erase("input");
          fromPipe.erase("input");
          EXPECT_EQ(fromPipe, fromFile);
        }
      }
    }
  }
}

// At a glance: the table fits 80 columns on the bundled sample and on a
// bank of every stream id up to 0xfff8 whose granule positions reach 10
// digits; the granule positions come with --granules.
TEST_F(InfoTest, TableFitsEightyColumns) {
  ContainerBuilder bank;
  for (uint32_t id = 8; id <= 0xfff8; id += 8) {
    for (uint32_t sequence = 0; sequence < 13; ++sequence) {
      Record record = streamPage(static_cast<uint16_t>(id), sequence, 13);
      record.payload = sequence == 0 ? vorbisHeader(2, 8000) : "";
      // The audio after 3 headers, to the largest durations.
      record.granule = sequence < 3 ? 0 : sequence < 12 ? sequence : 4000000000 + id;
      bank.add(record);
    }
  }
  writeFile((directory_ / "bank.mediastream_s").string(), bank.bytes());
  const struct {
    std::string input;
    std::string lastStream;
    std::string lastGranule;
  } cases[] = {
      {std::string(MARROWGATE_SAMPLES) + "/arpeggio.mediastream_s", "0x20", "144317"},
      {"bank.mediastream_s", "0xfff8", "4000065528"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const ProcessResult plain = run({MARROWGATE_INFO, c.input});
    ASSERT_EQ(plain.exitStatus, 0) << plain.standardError;
    const std::vector<std::string> printed = lines(plain.standardOutput);
    for (const std::string& line : printed) ASSERT_LE(line.size(), 80u) << line;
    ASSERT_GE(printed.size(), 3u);
    EXPECT_EQ(fields(printed[printed.size() - 2])[1], c.lastStream);
    EXPECT_EQ(plain.standardOutput.find("granule"), std::string::npos);

    const ProcessResult wide = run({MARROWGATE_INFO, "--granules", c.input});
    const std::vector<std::string> widePrinted = lines(wide.standardOutput);
    ASSERT_EQ(widePrinted.size(), printed.size()) << wide.standardOutput;
    EXPECT_NE(widePrinted[0].find("first granule  last granule"), std::string::npos);
    const std::vector<std::string> lastRow = fields(widePrinted[widePrinted.size() - 2]);
    ASSERT_GE(lastRow.size(), 9u);
    EXPECT_EQ(lastRow[8], c.lastGranule);
  }
}

// Inputs that are no container, known by their first bytes: one plain line
// on standard error says what the input is and what would help, with exit
// status 2 and nothing on standard output, text and JSON alike. Containers
// whose first bytes read as an Ogg page or a WAVE file are reported as ever.
TEST_F(InfoTest, InputsThatAreNoContainer) {
  const std::string wave = std::string("RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\1\0\1\0", 24) +
                           std::string("\x40\x1f\0\0\x80\x3e\0\0\2\0\x10\0", 12) + "data" +
                           std::string("\x08\0\0\0", 4) + std::string(8, '\x01');
  Record oggLike = streamPage(0x5360, 0, 13);  // its header starts "OggS"
  oggLike.word0 = 0x674F;
  oggLike.tagWord = 0x5367;
  Record waveLike = streamPage(0x4640, 0, 13);  // "RIFF", a length, "WAVE"
  waveLike.word0 = 0x4952;
  waveLike.tagWord = 0x4646;
  waveLike.firstFlag = 0x45564157;
  const std::string beginsAsOgg = ContainerBuilder().add(oggLike).pages(0x5360, 1, 13, 13).bytes();
  const std::string beginsAsWave =
      ContainerBuilder().add(waveLike).pages(0x4640, 1, 13, 13).bytes();
  const struct {
    std::string name;
    std::string bytes;
    std::string line;  // empty for a container
  } cases[] = {
      {"song.ogg", readFile(std::string(MARROWGATE_SAMPLES) + "/arpeggio-vorbis.ogg"),
       "song.ogg is an Ogg file, not a container; marrowgate-pack makes a container from Ogg "
       "files"},
      {"take 1.wav", wave,
       "take 1.wav is a WAVE file, not a container; marrowgate-pack makes a container from Ogg "
       "files, so encode it first (oggenc or opusenc)"},
      {"notes\t.txt",
       "Gr\xC3\xBC\xC3\x9F"
       "e\nzwei\n",
       "notes\\t.txt is a text file, not a container; marrowgate-info reports on a media stream "
       "container, such as marrowgate-pack makes"},
      {"ogg-like.mediastream_s", beginsAsOgg, ""},
      {"wave-like.mediastream_s", beginsAsWave, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile((directory_ / c.name).string(), c.bytes);
    for (const bool json : {false, true}) {
      const ProcessResult result =
          json ? run({MARROWGATE_INFO, "--json", c.name}) : run({MARROWGATE_INFO, c.name});
      if (c.line.empty()) {
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardError, "");
        const std::string ending = json ? "\"Done!\"" : "Done!\n";
        EXPECT_NE(result.standardOutput.find(ending), std::string::npos) << result.standardOutput;
      } else {
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.standardError, c.line + "\n");
        EXPECT_EQ(result.standardOutput, "");
      }
    }
  }
}

TEST_F(InfoTest, HelpAndVersion) {
  const ProcessResult help = run({MARROWGATE_INFO, "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.standardError, "");
  EXPECT_EQ(help.standardOutput.rfind("usage: ", 0), 0u) << help.standardOutput;
  for (const char* option :
       {"\n  --granules ", "\n  --json ", "\n  -h, --help ", "\n  --version "}) {
    EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(run({MARROWGATE_INFO, "-h"}).standardOutput, help.standardOutput);
  const ProcessResult version = run({MARROWGATE_INFO, "--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.standardOutput, "marrowgate-info " MARROWGATE_VERSION "\n");
  EXPECT_EQ(version.standardError, "");
}

TEST_F(InfoTest, UsageAndUnreadableInput) {
  const std::string usage =
      "usage: marrowgate-info [--json] [--granules] in.mediastream_s...\n"
      "(marrowgate-info --help lists the options)\n";
  const struct {
    std::vector<std::string> arguments;
    std::string complaint;
  } cases[] = {
      {{}, "no container was given"},
      {{"--json"}, "no container was given"},
      {{"--verbose", "a"}, "unknown option --verbose"},
      {{"a", "--json=1", "b"}, "--json takes no value"},
      {{"a", "-\x1b"}, "unknown option -\\x1b"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), MARROWGATE_INFO);
    ProcessResult result = run(arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardError, "marrowgate-info: " + c.complaint + "\n" + usage);
    EXPECT_EQ(result.standardOutput, "");
  }
  for (const char* input : {"missing.mediastream_s", "."}) {
    ProcessResult result = run({MARROWGATE_INFO, input});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardError, "marrowgate-info: cannot read " + std::string(input) + "\n");
  }
}

// Several containers: each report as one container's alone, in the order
// given, under its name or in the JSON array; one that cannot be read is
// said on standard error and left out; the status is the worst of them.
TEST_F(InfoTest, SeveralContainers) {
  const std::string sample = std::string(MARROWGATE_SAMPLES) + "/arpeggio.mediastream_s";
  const std::vector<BrokenContainer> broken = brokenContainers();
  ASSERT_EQ(broken.front().exitStatus, 1) << broken.front().name;
  writeFile((directory_ / kInput).string(), broken.front().container.bytes());
  struct Case {
    std::vector<std::string> inputs;
    int exitStatus;
    std::string standardError;
  } cases[] = {
      {{sample, kInput}, 1, ""},
      {{kInput, "missing", sample}, 2, "marrowgate-info: cannot read missing\n"},
      {{sample, sample}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs[1]);
    std::vector<std::string> arguments = {MARROWGATE_INFO};
    arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
    const ProcessResult text = run(arguments);
    arguments.insert(arguments.begin() + 1, "--json");
    const ProcessResult json = run(arguments);
    EXPECT_EQ(text.exitStatus, c.exitStatus);
    EXPECT_EQ(json.exitStatus, c.exitStatus);
    EXPECT_EQ(text.standardError, c.standardError);
    EXPECT_EQ(json.standardError, c.standardError);

    std::string expectedText;
    Json::array_t expectedJson;
    for (const std::string& input : c.inputs) {
      const ProcessResult alone = run({MARROWGATE_INFO, input});
      if (alone.exitStatus == 2) continue;
      expectedText += (expectedText.empty() ? "" : "\n") + input + ":\n" + alone.standardOutput;
      expectedJson.push_back(Json::parse(run({MARROWGATE_INFO, "--json", input}).standardOutput));
    }
    EXPECT_EQ(text.standardOutput, expectedText);
    const Json document = Json::parse(json.standardOutput);
    ASSERT_EQ(document.size(), 1u) << "one member, containers";
    EXPECT_EQ(document["containers"], expectedJson);
  }
}

}  // namespace
}  // namespace marrowgate::test
