// Runs marrowgate-pack in-process on arbitrary bytes as a sound file (the
// WAV, AIFF or FLAC header libsndfile parses, and what pack resamples and
// encodes of whatever it decodes), twice: replacing both streams of the
// bundled sample, one Vorbis and one Opus, with it
// (--like REF --replace 0=in.wav --replace 1=in.wav), and packing it alone
// (-o OUT in.wav, with --codec opus for inputs of odd length). It aborts
// when a promise breaks:
//   - the result is 0 or 1; 1 comes with one line on standard error (one
//     for each input refused), nothing on standard output, and leaves no
//     file behind;
//   - a container it writes, marrowgate extracts completely ("Done!"), and
//     pack's last line names it;
//   - a sound libsndfile reads to its end without an error is packed into
//     either slot, and alone to Opus; alone to Vorbis it is refused only
//     because libvorbis does not encode its rate or channels; one libsndfile
//     cannot read to its end is refused;
//   - each stream packed from it is of its slot's codec, rate and channels
//     (alone: the sound's own rate and channels), and decodes to exactly the
//     sound's frames at the stream's rate, rounded; longer only when pack's
//     line says by how much a short Vorbis sound was padded.
//
// The frames are counted by libsndfile here first, reading the bytes as pack
// reads its file. Inputs that would take pack long or much memory are left
// out (and out of the corpus): more than kMaxFrames, counted at the input's
// rate or at the Opus one; and rates so low that pack's resampling buffer,
// sized for a whole chunk at the new rate, holds more than kMaxResampledBytes
// (at 1 Hz, 786 MB a channel, however short the sound). One that sends
// libsndfile seeking past 1 TiB, which pack's file system may refuse, is
// held only to the promises every input is.

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "extract_in_process.h"
#include "fuzz_files.h"
#include "pack/pack_command.h"
#include "pack/sound_file.h"
#include "pack/sound_input.h"
#include "support/ogg_check.h"
#include "support/output_path.h"

namespace {

namespace fs = std::filesystem;

using marrowgate::fuzz::fail;
using marrowgate::fuzz::readWhole;

// The rate Opus always decodes at.
constexpr uint32_t kOpusRate = 48000;

const char kReferenceName[] = "ref.mediastream_s";
const char kInputName[] = "in.wav";
const char kReplacedName[] = "replaced.mediastream_s";
const char kAloneName[] = "alone.mediastream_s";

// The most frames a run may encode, at the input's rate or at 48 kHz: ten
// seconds of Opus.
constexpr uint64_t kMaxFrames = 10 * uint64_t{kOpusRate};
// The frames pack reads and resamples at a time (sound_input.cc,
// sound_encoder.cc), and the most bytes its resampled chunk may take here.
constexpr uint64_t kReadFrames = 4096;
constexpr uint64_t kMaxResampledBytes = uint64_t{64} << 20;

fs::path folder;

// A stream's format, as its first packet says it.
struct StreamFormat {
  bool opus = false;
  uint32_t sampleRate = 0;  // Opus: the input's rate its header names
  uint32_t channels = 0;
  uint32_t preSkip = 0;  // Opus only
};

uint32_t little32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// The format of a Vorbis or Opus stream whose first packet is `packet`, or
// fails.
StreamFormat formatOf(const std::string& packet) {
  StreamFormat format;
  if (packet.size() >= 19 && packet.compare(0, 8, "OpusHead") == 0) {
    format.opus = true;
    format.channels = static_cast<uint8_t>(packet[9]);
    format.preSkip = static_cast<uint8_t>(packet[10]) | static_cast<uint8_t>(packet[11]) << 8;
    format.sampleRate = little32(packet, 12);
  } else if (packet.size() >= 16 && packet.compare(0, 7, "\x01vorbis") == 0) {
    format.channels = static_cast<uint8_t>(packet[11]);
    format.sampleRate = little32(packet, 12);
  } else {
    fail("a stream that is neither Vorbis nor Opus");
  }
  return format;
}

// An extracted stream: its pages, whole and one packet each, or fails.
std::vector<marrowgate::test::ParsedPage> pagesOf(const std::string& path) {
  marrowgate::test::ParsedOgg ogg = marrowgate::test::parseOgg(readWhole(path));
  if (!ogg.ok) fail(path + " is not whole Ogg pages: " + ogg.error);
  if (ogg.pages.size() < 4) fail(path + " has fewer than 4 packets");
  return std::move(ogg.pages);
}

// The frames a decoder gives back of `pages`: Opus from its pre-skip, Vorbis
// from its first audio packet, which completes no sample, to the last
// granule position.
int64_t decodedFrames(const std::vector<marrowgate::test::ParsedPage>& pages,
                      const StreamFormat& format) {
  const int64_t start = format.opus ? format.preSkip : pages[3].granulePosition;
  return pages.back().granulePosition - start;
}

// What the reference's two slots are.
StreamFormat slots[2];

// `frames` at `from` Hz as frames at `to`, rounded to the nearest, as pack
// promises.
uint64_t framesAt(uint64_t frames, uint64_t from, uint64_t to) {
  return (frames * to * 2 + from) / (from * 2);
}

// Seeks past this, which some file systems refuse (ext4 past 16 TiB) and
// pack's file then fails, are taken here.
constexpr sf_count_t kFarSeek = sf_count_t{1} << 40;

// The bytes of the input as libsndfile reads them, from memory, as pack's
// reads, seeks and length do from its file (sound_file.cc).
struct Memory {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t at = 0;
  bool farSeek = false;  // a seek past kFarSeek
};

sf_count_t memoryLength(void* memory) { return static_cast<Memory*>(memory)->size; }

sf_count_t memorySeek(sf_count_t offset, int whence, void* memory) {
  auto* m = static_cast<Memory*>(memory);
  const sf_count_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size : 0;
  if (base + offset < 0) return -1;
  m->at = base + offset;
  if (m->at > kFarSeek) m->farSeek = true;
  return m->at;
}

sf_count_t memoryRead(void* bytes, sf_count_t count, void* memory) {
  auto* m = static_cast<Memory*>(memory);
  const sf_count_t got = std::clamp<sf_count_t>(m->size - m->at, 0, count);
  if (got != 0) std::memcpy(bytes, m->data + m->at, static_cast<size_t>(got));
  m->at += got;
  return got;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memoryTell(void* memory) { return static_cast<Memory*>(memory)->at; }

// What libsndfile makes of the input.
struct Survey {
  bool sound = false;  // a sound file pack takes for one (sound_file.cc)
  bool whole = false;  // read to its end without an error
  bool tooMuch = false;
  std::string container;
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  uint64_t frames = 0;  // read
};

Survey survey(const uint8_t* data, size_t size) {
  Survey s;
  // Pack reads a file that starts so as Ogg, whatever libsndfile says.
  if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return s;
  Memory memory{data, static_cast<sf_count_t>(size)};
  SF_VIRTUAL_IO io = {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
  SF_INFO info{};
  SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (sound == nullptr) return s;
  switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
      s.container = "WAV";
      break;
    case SF_FORMAT_AIFF:
      s.container = "AIFF";
      break;
    case SF_FORMAT_FLAC:
      s.container = "FLAC";
      break;
  }
  s.sound = !s.container.empty() && info.channels >= 1 &&
            info.channels <= static_cast<int>(marrowgate::kMaxSoundChannels) &&
            info.samplerate >= 1 && info.frames >= 0;
  if (!s.sound) {
    sf_close(sound);
    return s;
  }
  s.sampleRate = static_cast<uint32_t>(info.samplerate);
  s.channels = static_cast<uint32_t>(info.channels);
  const uint64_t resampled = framesAt(kReadFrames, s.sampleRate, kOpusRate);
  s.tooMuch = resampled * s.channels * sizeof(float) > kMaxResampledBytes;
  sf_command(sound, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  std::vector<float> frames(kReadFrames * s.channels);
  while (!s.tooMuch) {
    const sf_count_t got = sf_readf_float(sound, frames.data(), kReadFrames);
    if (got < 0 || (got == 0 && sf_error(sound) != SF_ERR_NO_ERROR)) break;
    if (got == 0) {
      s.whole = true;
      break;
    }
    s.frames += static_cast<uint64_t>(got);
    s.tooMuch = std::max(s.frames, framesAt(s.frames, s.sampleRate, kOpusRate)) > kMaxFrames;
  }
  sf_close(sound);
  // What pack makes of it depends on the system then, so it is held only
  // to the promises every input is.
  if (memory.farSeek) s.sound = false;
  return s;
}

// What one run of pack did.
struct Run {
  int result = 0;
  std::string out;
  std::string err;
};

std::string readBack(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  return text;
}

Run runPack(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"marrowgate-pack"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) fail("cannot open a temporary file");
  Run run;
  run.result = marrowgate::runPackCommand(static_cast<int>(argv.size() - 1), argv.data(), out, err);
  run.out = readBack(out);
  run.err = readBack(err);
  if (run.result != 0 && run.result != 1) fail("result " + std::to_string(run.result));
  return run;
}

// The line pack printed for output `i`, or fails.
std::string lineOf(const Run& run, size_t i) {
  const std::string start = "output " + std::to_string(i) + ": ";
  for (size_t at = 0; at < run.out.size();) {
    const size_t end = std::min(run.out.find('\n', at), run.out.size());
    if (run.out.compare(at, start.size(), start) == 0) return run.out.substr(at, end - at);
    at = end + 1;
  }
  fail("no line for output " + std::to_string(i) + " in:\n" + run.out);
}

// Checks the promises of a run that was to write `output`, the streams
// packed from the input of the formats `expected`, when `s` is a sound.
void check(const Run& run, const std::string& output, const Survey& s,
           const std::vector<StreamFormat>& expected) {
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++files;
  }
  if (files != 2u + (run.result == 0 ? 1u : 0u)) fail("a file was left behind:\n" + run.err);
  if (run.result == 1) {
    // A line for each input refused, or one for the run.
    const auto lines = static_cast<size_t>(std::count(run.err.begin(), run.err.end(), '\n'));
    bool marked = !run.err.empty() && run.err.back() == '\n';
    for (size_t at = 0; marked && at < run.err.size(); at = run.err.find('\n', at) + 1) {
      marked = run.err.compare(at, 17, "marrowgate-pack: ") == 0;
    }
    if (!marked || lines < 1 || lines > expected.size()) {
      fail("a refusal that is not a line for each input:\n" + run.err);
    }
    if (!run.out.empty()) fail("a refusal that printed on standard output:\n" + run.out);
    return;
  }
  if (!run.err.empty()) fail("a success that printed on standard error:\n" + run.err);
  if (run.out.rfind("Wrote " + output + ": ") == std::string::npos || run.out.back() != '\n') {
    fail("pack's last line does not name " + output + ":\n" + run.out);
  }
  std::string text;
  const int extracted = marrowgate::extractInProcess(output, text);
  if (extracted < 0) fail("cannot open a temporary file");
  if (extracted != 0) fail("marrowgate does not extract what pack wrote:\n" + text);
  if (!s.sound) return;
  for (size_t i = 0; i < expected.size(); ++i) {
    const StreamFormat& want = expected[i];
    const std::string path = marrowgate::test::outputPath(output, i);
    const std::vector<marrowgate::test::ParsedPage> pages = pagesOf(path);
    const StreamFormat got = formatOf(pages.front().packet);
    const std::string name = path + " (" + (want.opus ? "Opus" : "Vorbis") + ")";
    if (got.opus != want.opus || got.channels != want.channels ||
        got.sampleRate != want.sampleRate) {
      fail(name + " is " + (got.opus ? "Opus " : "Vorbis ") + std::to_string(got.sampleRate) +
           " Hz, " + std::to_string(got.channels) + " channels; expected " +
           std::to_string(want.sampleRate) + " Hz, " + std::to_string(want.channels));
    }
    const uint32_t rate = want.opus ? kOpusRate : want.sampleRate;
    const auto frames = static_cast<int64_t>(framesAt(s.frames, s.sampleRate, rate));
    const int64_t decoded = decodedFrames(pages, got);
    const std::string line = lineOf(run, i);
    const std::string from =
        "converted from " + marrowgate::formatName(s.container, s.sampleRate, s.channels) + ", ";
    if (line.find(from) == std::string::npos) {
      fail("the line does not say \"" + from + "\": " + line);
    }
    const size_t padded = line.find("padded with ");
    if (padded == std::string::npos ? decoded != frames : want.opus || decoded <= frames) {
      fail(name + " decodes to " + std::to_string(decoded) + " frames of a sound of " +
           std::to_string(frames) + ": " + line);
    }
    if (padded != std::string::npos) {
      char seconds[64];
      std::snprintf(seconds, sizeof(seconds), "padded with %.3f s ",
                    static_cast<double>(decoded - frames) / rate);
      if (line.compare(padded, std::strlen(seconds), seconds) != 0) {
        fail(name + " is padded with " + std::to_string(decoded - frames) + " frames: " + line);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = marrowgate::fuzz::makeFuzzFolder("sound_fuzzer", "marrowgate-soundfuzz");
  const std::string reference = (folder / kReferenceName).string();
  fs::copy_file(fs::path(MARROWGATE_SAMPLES) / "arpeggio.mediastream_s", reference);
  std::string text;
  if (marrowgate::extractInProcess(reference, text) != 0) fail("the sample does not extract");
  for (size_t i = 0; i < 2; ++i) {
    const std::string path = marrowgate::test::outputPath(reference, i);
    slots[i] = formatOf(pagesOf(path).front().packet);
  }
  if (slots[0].opus || !slots[1].opus) fail("the sample is not a Vorbis and an Opus stream");
  marrowgate::fuzz::emptyFolder(folder, {kReferenceName});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Survey s = survey(data, size);
  if (s.tooMuch) return -1;
  const std::string input = (folder / kInputName).string();
  marrowgate::fuzz::writeInput(input, data, size);
  const std::string reference = (folder / kReferenceName).string();
  // Every failure names the run.
  const std::string sound =
      s.sound ? marrowgate::formatName(s.container, s.sampleRate, s.channels) + ", " +
                    std::to_string(s.frames) + " frames" + (s.whole ? "" : ", unreadable past them")
              : "no sound";

  const std::string replaced = (folder / kReplacedName).string();
  const Run like = runPack(
      {"--like", reference, "-o", replaced, "--replace", "0=" + input, "--replace", "1=" + input});
  if (s.sound && s.whole && like.result != 0) {
    fail("--replace refused a sound libsndfile reads (" + sound + "):\n" + like.err);
  }
  if (s.sound && !s.whole && like.result != 1) {
    fail("--replace took a sound libsndfile cannot read (" + sound + ")");
  }
  check(like, replaced, s, {slots[0], slots[1]});
  marrowgate::fuzz::emptyFolder(folder, {kReferenceName, kInputName});

  const bool opus = size % 2 == 1;
  const std::string alone = (folder / kAloneName).string();
  std::vector<std::string> arguments{"-o", alone, input};
  if (opus) arguments.insert(arguments.begin(), {"--codec", "opus"});
  const Run packed = runPack(arguments);
  const bool vorbisRefused = packed.err.find("libvorbis cannot encode") != std::string::npos;
  if (s.sound && s.whole && packed.result != 0 && (opus || !vorbisRefused)) {
    fail(std::string("pack --codec ") + (opus ? "opus" : "vorbis") +
         " refused a sound libsndfile reads (" + sound + "):\n" + packed.err);
  }
  if (s.sound && !s.whole && packed.result != 1) {
    fail("pack took a sound libsndfile cannot read (" + sound + ")");
  }
  StreamFormat own;
  own.opus = opus;
  own.sampleRate = s.sampleRate;
  own.channels = s.channels;
  check(packed, alone, s, {own});

  marrowgate::fuzz::emptyFolder(folder, {kReferenceName});
  return 0;
}
