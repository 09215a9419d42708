#include "pack/pack_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "codec/codecs.h"
#include "container/record_header.h"
#include "pack/container_layout.h"
#include "pack/granules.h"
#include "pack/like_container.h"
#include "pack/like_layout.h"
#include "pack/numbered_inputs.h"
#include "pack/ogg_input.h"
#include "pack/pack_report.h"
#include "pack/packet_durations.h"
#include "pack/reference_container.h"
#include "pack/slot_fit.h"
#include "pack/sound_input.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/folder_names.h"
#include "platform/interruption.h"
#include "platform/utf8_path.h"
#include "platform/wildcards.h"
#include "util/number_format.h"
#include "util/printable_name.h"
#include "util/version.h"

namespace marrowgate {

namespace {

// The packed streams' ids: 0x10, 0x20, ... up to the largest stream id.
constexpr uint16_t kPackedStreamIdStep = 0x10;
constexpr size_t kMaxStreams = kStreamIdMask / kPackedStreamIdStep;

// --replace N=FILE: FILE gives stream N of the reference.
struct Replacement {
  std::string argument;  // as given, for the messages
  size_t stream = 0;     // SIZE_MAX when past any count of streams
  std::string file;
};

struct PackOptions {
  bool interleave = false;
  bool keepGranules = false;
  Codec codec = Codec::kVorbis;  // what a sound is encoded to without --like
  bool convert = false;          // an Ogg stream of another format is encoded to fit
  bool asIs = false;             // an Ogg stream of another format is packed as it is
  bool quiet = false;            // no line on success
  bool json = false;             // what was done as one JSON document
  std::string like;              // the reference container of --like, if any
  std::string output;
  std::vector<std::string> inputs;
  std::vector<Replacement> replacements;
};

constexpr char kProgram[] = "marrowgate-pack";

enum Row : size_t {
  kOutput,
  kInterleave,
  kKeepGranules,
  kLike,
  kReplace,
  kCodecRow,
  kConvert,
  kAsIs,
  kJson,
  kQuiet,
};
constexpr OptionSpec kOptions[] = {
    {"--output", "-o", "out.mediastream_s", "the container to write; replaced only when complete"},
    {"--interleave", "", "",
     "after each stream's first 13 records, lay the rest\nout one record of each stream in turn"},
    {"--keep-granules", "", "", "keep every granule position as the encoder set it"},
    {"--like", "", "reference.mediastream_s",
     "lay the container out like the reference, keeping its\n"
     "bytes: the i-th input gives its i-th stream, or each\n"
     "named REF_N.ogg (or REF_N.wav ...) stream N; a folder\n"
     "of such files gives the streams it has files for"},
    {"--replace", "", "N=in.wav",
     "with --like: in.wav gives stream N of the reference\n"
     "(marrowgate's output N), encoded to fit it; every\n"
     "stream not replaced is copied from the reference",
     true},
    {"--codec", "", "vorbis|opus", "without --like: what a sound is encoded to (vorbis)"},
    {"--convert", "", "",
     "with --like: an Ogg stream whose codec, rate or\n"
     "channels differ from its slot's is encoded to fit;\n"
     "with or without: one too short to bind is encoded again"},
    {"--as-is", "", "", "with --like: such a stream is packed as it is"},
    {"--json", "", "", "say what was packed as one JSON document"},
    {"--quiet", "-q", "", "print nothing on success"},
};

// The usage, for --help on standard output and for a wrong command line on
// standard error.
std::string usageText(const std::string& name) {
  return "usage: " + name + " [--interleave] [--keep-granules] [--codec vorbis|opus] [-q] " +
         "-o out.mediastream_s in.ogg|in.wav...\n" + "       " + name +
         " --like reference.mediastream_s [--keep-granules] [--convert|--as-is] [-q] -o " +
         "out.mediastream_s in.ogg|in.wav...\n" + "       " + name +
         " --like reference.mediastream_s [--keep-granules] [--convert|--as-is] [-q] -o " +
         "out.mediastream_s --replace N=in.ogg|in.wav...";
}

// What --help says between the usage and the options.
constexpr char kAbout[] =
    "Packs the Vorbis and Opus streams of Ogg files, and sounds (WAV, AIFF, FLAC)\n"
    "encoded to Vorbis or Opus, into a media stream container, from which\n"
    "marrowgate gives them back.\n";

// What --help says after the options.
constexpr char kExitStatus[] =
    "Exit status: 0 when OUT was written, 1 when the run failed or refused what it\n"
    "was given, 2 when the command line is wrong.";

// Prints `text` and a newline on `out`, through its descriptor, which waits
// when a pipe set not to wait is full. 0 when printed, else 1.
int printOn(std::FILE* out, std::string_view text) {
  Console console(out);
  console.printLine(text);
  return console.lost() ? 1 : 0;
}

// Why the output cannot be written where it stands.
constexpr char kOutputElsewhere[] = "; the output must be another file";

// The `value` of --replace, "N=FILE", into `replacement`. False when it is
// not of that form.
bool parseReplacement(const std::string& value, Replacement* replacement) {
  const size_t equals = value.find('=');
  if (equals == 0 || equals == std::string::npos || equals + 1 == value.size()) return false;
  size_t stream = 0;
  for (size_t i = 0; i < equals; ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
    // A number past any count of streams names none, however large.
    const auto digit = static_cast<size_t>(value[i] - '0');
    stream = stream > (SIZE_MAX - digit) / 10 ? SIZE_MAX : stream * 10 + digit;
  }
  replacement->argument = value;
  replacement->stream = stream;
  replacement->file = value.substr(equals + 1);
  return true;
}

// What the command line asks for: the options of `line` into `options`.
// `*complaint` says why a command line cannot be read (exit status 2);
// `*refusal` why one that can asks for what pack does not do (1).
void readOptions(const CommandLine& line, PackOptions* options, std::string* complaint,
                 std::string* refusal) {
  options->interleave = line.has(kInterleave);
  options->keepGranules = line.has(kKeepGranules);
  options->convert = line.has(kConvert);
  options->asIs = line.has(kAsIs);
  options->quiet = line.has(kQuiet);
  options->json = line.has(kJson);
  options->output = line.value(kOutput);
  options->like = line.value(kLike);
  options->inputs = line.operands;
  if (line.has(kCodecRow)) {
    const std::string codec = line.value(kCodecRow);
    if (!codecTraits(codecNamed(codec)).encodable) {
      *refusal =
          "--codec " + codec + ": pack encodes " + listCodecs(&CodecTraits::encodable, false, "or");
      return;
    }
    options->codec = codecNamed(codec);
  }
  for (const std::string& value : line.values(kReplace)) {
    Replacement replacement;
    if (!parseReplacement(value, &replacement)) {
      *complaint = "--replace " + printableName(value) +
                   ": not N=in.ogg, N the number of a stream of the reference";
      return;
    }
    for (const Replacement& earlier : options->replacements) {
      if (earlier.stream == replacement.stream && replacement.stream != SIZE_MAX) {
        *refusal = "--replace " + earlier.argument + " and --replace " + replacement.argument +
                   " replace the same stream";
        return;
      }
    }
    options->replacements.push_back(std::move(replacement));
  }
  if (line.has(kLike) && options->like.empty()) {
    *complaint = "--like needs a reference";
  } else if (!options->like.empty() && options->interleave) {
    // A container made like another is laid out as that one is.
    *complaint = "--interleave and --like do not go together: --like lays it out as the reference";
  } else if (options->output.empty()) {
    *complaint = "no output was given (-o out.mediastream_s)";
  } else if (options->inputs.empty() && options->replacements.empty()) {
    *complaint = "no input was given";
  } else if (options->convert && options->asIs) {
    *refusal = "--convert and --as-is ask for opposite things; give one";
  } else if (!options->replacements.empty() && options->like.empty()) {
    *refusal = "--replace " + options->replacements.front().argument +
               " without --like; it names a stream of the reference";
  } else if (!options->replacements.empty() && !options->inputs.empty()) {
    *refusal = options->inputs.front() +
               ": an input given in order besides --replace; the streams not replaced are the "
               "reference's own";
  }
}

// Turns `logical` into the container stream `packed`. False, with `error`,
// when it cannot be packed so that marrowgate gives it back.
bool packStream(OggLogicalStream& logical, const PackOptions& options, PackedStream* packed,
                std::string* error) {
  if (logical.packets.empty()) {
    *error = "no packet";
    return false;
  }
  std::vector<uint8_t> first;
  if (!readPacket(logical, 0, &first, error)) return false;
  const CodecFacts facts = identifyCodec(first.data(), first.size());
  if (codecTraits(facts.codec).packable) {
    // Too short for the container says more than how its packets are timed.
    if (logical.packets.size() < kBindingRunRecords) {
      *error = counted(logical.packets.size(), "packet") + "; a container stream needs at least " +
               std::to_string(kBindingRunRecords);
      return false;
    }
  }
  std::vector<PacketTiming> timings;
  std::vector<int64_t> granules;
  if (!timePackets(facts.codec, logical, &timings, error) ||
      !assignGranules(timings, &granules, error)) {
    return false;
  }
  size_t firstAudio = 0;
  while (firstAudio < timings.size() && timings[firstAudio].header) ++firstAudio;
  // Of no more use, and as large as the stream's index.
  timings = {};
  // A Vorbis stream, whose first audio packet completes no sample, may start at 0.
  const bool primes = codecTraits(facts.codec).firstAudioSamples == nullptr;
  if (primes && !options.keepGranules && firstAudio < granules.size() &&
      granules[firstAudio] == 0) {
    for (size_t i = firstAudio; i < granules.size(); ++i) ++granules[i];
  }
  for (size_t i = 0; i < granules.size(); ++i) {
    if (granules[i] > kMaxRecordGranule) {
      *error = "packet " + std::to_string(i) + " has granule position " +
               std::to_string(granules[i]) +
               ", more than the container's 32 bits hold (0xFFFFFFFF means none)";
      return false;
    }
  }
  packed->granules.reserve(granules.size());
  for (const int64_t granule : granules) packed->granules.push_back(static_cast<uint32_t>(granule));
  packed->stream = std::move(logical);
  return true;
}

// The line that refuses the logical stream `stream` of `input`, for `error`.
std::string streamRefusal(const std::string& input, const OggLogicalStream& stream,
                          const std::string& error) {
  return input + ": logical stream " + std::to_string(stream.serial) + ": " + error;
}

// The first of `inputs` that is the file `output` names, under its own name
// or another (a link), if any.
std::optional<std::string> inputAtOutput(const std::string& output,
                                         const std::vector<std::string>& inputs) {
  const std::optional<FileFacts> there = factsAt(output, true);
  if (!there) return std::nullopt;
  for (const std::string& input : inputs) {
    const std::optional<FileFacts> facts = factsAt(input, true);
    if (facts && facts->identity == there->identity) return input;
  }
  return std::nullopt;
}

// What stands at `facts`, in a refusal.
const char* kindName(const FileFacts& facts) {
  switch (facts.kind) {
    case FileKind::kDirectory:
      return "a directory";
    case FileKind::kSymbolicLink:
      return "a symbolic link";
    case FileKind::kDevice:
      return "a device";
    case FileKind::kPipe:
      return "a FIFO";
    default:
      return "not a regular file";
  }
}

// Why the file at `output` must not be replaced: anything there but a
// regular file (a device, a FIFO, a link, a directory) is someone else's,
// and a rename would put the container in its place. Empty when nothing
// or a regular file is there.
std::string refusalToReplace(const std::string& output) {
  const std::optional<FileFacts> there = factsAt(output, false);
  if (!there || there->kind == FileKind::kRegular) return {};
  return output + " is " + kindName(*there) + "; only a regular file is replaced";
}

// The container's file until it becomes OUT: closed and removed however
// the run leaves it (a failure, a signal, memory running out), unless kept.
struct TemporaryOutput {
  std::string name;
  std::FILE* file = nullptr;
  bool kept = false;

  TemporaryOutput() = default;
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;
  ~TemporaryOutput() {
    if (file != nullptr) std::fclose(file);
    if (!kept && !name.empty()) removeFile(name);
  }
};

enum class WriteEnd { kWritten, kFailed, kInterrupted };

// Why `path` cannot be created, for the system's error `error`.
std::string cannotCreate(const std::string& path, int error) {
  return "cannot create " + path + ": " + std::strerror(error);
}

// Writes the container to the file it is given. False when that fails, with
// errno set, or with the string it is given saying why, for a reason of its
// own.
using ContainerWriter = std::function<bool(std::FILE*, std::string*)>;

// Reads back the temporary file `name`, the very file `written` describes,
// as marrowgate would extract it. Empty when it gives back exactly
// `streams`; otherwise why not.
std::string readBack(const std::string& name, const FileFacts& written,
                     const std::vector<WrittenStream>& streams) {
  std::FILE* file = openForReading(name);
  if (file == nullptr) return std::string("cannot open it: ") + std::strerror(errno);
  const std::optional<FileFacts> facts = factsOf(file);
  std::string why = facts && facts->identity == written.identity
                        ? checkWrittenContainer(file, name, streams)
                        : "another file took its name";
  std::fclose(file);
  return why;
}

// Writes the container with `write` to a new temporary file beside `path`,
// under a name no other file had, puts it on disk, reads it back as
// marrowgate would extract it, and renames it to `path` when it gives back
// exactly `streams`; otherwise that file alone is removed, `path`
// untouched, and `error` says why unless a signal stopped the run.
WriteEnd writeOutput(const std::string& path, const ContainerWriter& write,
                     const std::vector<WrittenStream>& streams, std::string* error) {
  TemporaryOutput temporary;
  temporary.file = createUniqueBeside(path, &temporary.name);
  if (temporary.file == nullptr) {
    if (interruption() != 0) return WriteEnd::kInterrupted;
    *error = cannotCreate(path, errno);
    return WriteEnd::kFailed;
  }
  // On disk before the rename, so that a crash never leaves a short
  // container under `path`.
  std::string writeError;
  // A file at `path` that is replaced keeps who may read and write it.
  bool ok = write(temporary.file, &writeError) && givePermissionsOf(path, temporary.file) &&
            flushToDisk(temporary.file);
  int failure = ok ? 0 : errno;
  // What was written, to know it again when read back.
  const std::optional<FileFacts> written = ok ? factsOf(temporary.file) : std::nullopt;
  if (ok && !written) {
    ok = false;
    failure = errno;
  }
  if (std::fclose(temporary.file) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  temporary.file = nullptr;
  // A signal may come at any point: once it has, nothing becomes `path`.
  if (interruption() != 0) return WriteEnd::kInterrupted;
  if (!writeError.empty()) {
    *error = writeError;
    return WriteEnd::kFailed;
  }
  if (!ok) {
    *error = "cannot write " + path + ": " + std::strerror(failure);
    return WriteEnd::kFailed;
  }
  // Only a container marrowgate extracts whole, as planned, becomes `path`.
  const std::string why = readBack(temporary.name, *written, streams);
  if (interruption() != 0) return WriteEnd::kInterrupted;
  if (!why.empty()) {
    *error = path + " is left as it was: the container written, read back: " + why;
    return WriteEnd::kFailed;
  }
  // Something may have taken the name while the container was written.
  *error = refusalToReplace(path);
  if (!error->empty()) return WriteEnd::kFailed;
  if (!renameReplacing(temporary.name, path)) {
    *error = "cannot rename " + temporary.name + " to " + path + ": " + std::strerror(errno);
    return WriteEnd::kFailed;
  }
  // The container is in place: from here a signal no longer ends the
  // process by itself (see interruption.h).
  settleResult();
  temporary.kept = true;
  return WriteEnd::kWritten;
}

// One line on `err` about the run, whatever the names in it hold.
void say(std::FILE* err, const std::string& message) {
  printOn(err, complaintLine(kProgram, printableName(message)));
}

// One line on `err` saying why the run is refused. Always 1.
int refuseWith(std::FILE* err, const std::string& message) {
  say(err, message);
  return 1;
}

// The temporary file is gone by then; the entry point ends the process by
// the signal. Always 1.
int interruptedRun(std::FILE* err) { return refuseWith(err, "interrupted"); }

// Writes the container of `streams` with `write` and says how that ended:
// on success, unless quiet, a line on `out` for each of `reports` and one
// naming OUT.
int finish(const PackOptions& options, const ContainerWriter& write,
           const std::vector<WrittenStream>& streams, const std::vector<StreamReport>& reports,
           const std::vector<std::string>& notes, const std::string& summary, std::FILE* out,
           std::FILE* err) {
  if (interruption() != 0) return interruptedRun(err);
  std::string error;
  switch (writeOutput(options.output, write, streams, &error)) {
    case WriteEnd::kWritten:
      break;
    case WriteEnd::kFailed:
      return refuseWith(err, error);
    case WriteEnd::kInterrupted:
      return interruptedRun(err);
  }
  // Too late to take back: the container is whole under its name. A stop
  // asked by now is said; one asked later is not, and the run ends as if
  // it never came.
  if (interruption() != 0) {
    say(err, "interrupted after " + options.output + " was written");
    return 0;
  }
  if (options.quiet) return 0;
  Console console(out);
  if (options.json) {
    console.printLine(reportJson(options.output, streams.size(), reports, notes));
  } else {
    for (const StreamReport& report : reports) {
      console.printLine(printableName(reportLine(report)));
    }
    for (const std::string& note : notes) console.printLine(printableName(note));
    console.printLine(printableName("Wrote " + options.output + ": " + summary));
  }
  if (console.lost()) {
    // OUT stands whole; what is lost is the account of it.
    return refuseWith(err, "standard output was lost: " + options.output +
                               " was written, but the lines saying what went into it are missing");
  }
  return 0;
}

// The reference container of --like, open for reading until the run ends.
struct OpenReference {
  std::FILE* file = nullptr;

  OpenReference() = default;
  OpenReference(const OpenReference&) = delete;
  OpenReference& operator=(const OpenReference&) = delete;
  ~OpenReference() {
    if (file != nullptr) std::fclose(file);
  }
};

// Which stream of the reference each input of --like gives, in the order
// they were given: the i-th input the i-th stream, or each --replace its
// stream.
struct LikeInput {
  size_t stream;
  std::string file;
  const Replacement* replacement;  // null for an input given in order
};

// Whether `path` names a folder (or a link to one).
bool isFolder(const std::string& path) {
  const std::optional<FileFacts> facts = factsAt(path, true);
  return facts && facts->kind == FileKind::kDirectory;
}

// The path of the entry `name` of `folder`.
std::string inFolder(const std::string& folder, const std::string& name) {
  const char last = folder.empty() ? '/' : folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// marrowgate-pack --like: each input becomes the stream of the reference
// it stands for, and with --replace every other stream stays the
// reference's own. A stream that is the reference's as it stands is copied
// from the reference's file when the container is written, whatever its
// codec, so only the packets of the streams that change are held and only
// they need be of a codec pack reads; one kept with --replace is never read
// at all.
int packLike(const PackOptions& options, std::FILE* out, std::FILE* err) {
  const std::string& name = options.like;
  // Read twice, once for the layout and once for the bytes; and a FIFO would
  // hold the run up before it opened.
  if (const std::optional<FileFacts> there = factsAt(options.like, true);
      there && !there->regular()) {
    return refuseWith(err, name + " is " + kindName(*there) + "; --like reads a regular file");
  }
  OpenReference reference;
  reference.file = openForReading(options.like);
  if (reference.file == nullptr) {
    return refuseWith(err, name + ": cannot open: " + std::strerror(errno));
  }
  // What was opened, should the name have changed hands since.
  const std::optional<FileFacts> facts = factsOf(reference.file);
  if (!facts || !facts->regular()) {
    return refuseWith(err, name + " is " + (facts ? kindName(*facts) : "not a regular file") +
                               "; --like reads a regular file");
  }
  ReferenceContainer container;
  std::string error;
  const bool read = readReferenceContainer(reference.file, options.like, &container, &error);
  if (interruption() != 0) return interruptedRun(err);
  if (!read) return refuseWith(err, name + ": " + error);
  const size_t streamCount = container.streams.size();
  std::vector<LikeInput> inputs;
  std::vector<std::string> notes;  // lines of what the run left out or could not carry over
  if (options.replacements.empty() && options.inputs.size() == 1 &&
      isFolder(options.inputs.front())) {
    // The workbench: REF's outputs, some of them edited, in a folder.
    const std::string& folder = options.inputs.front();
    std::vector<std::string> names;
    if (!listFolder(folder, &names, &error)) {
      return refuseWith(err, folder + ": cannot be listed: " + error);
    }
    const FolderPlacement placed =
        numberedFilesInFolder(options.like, folder, names, streamCount, kSystemNameCase);
    if (!placed.refusal.empty()) return refuseWith(err, placed.refusal);
    for (size_t i = 0; i < streamCount; ++i) {
      if (placed.fileOfStream[i]) {
        inputs.push_back({i, inFolder(folder, names[*placed.fileOfStream[i]]), nullptr});
      }
    }
    for (const size_t superseded : placed.superseded) {
      notes.push_back(inFolder(folder, names[superseded]) + " left out: an edited sound of its " +
                      "number stands beside it");
    }
    if (!placed.ignored.empty()) {
      notes.push_back(counted(placed.ignored.size(), "entry") + " of " + folder +
                      " named as no output of " + name + " left out");
    }
  } else if (options.replacements.empty()) {
    // Placed by the numbers in their names where they carry them, so that a
    // shell's order (_0, _1, _10, _11, ..., _2) lands each where it belongs.
    const InputPlacement placed =
        placeOrderedInputs(options.like, options.inputs, streamCount, kSystemNameCase);
    if (!placed.refusal.empty()) return refuseWith(err, placed.refusal);
    for (size_t i = 0; i < streamCount; ++i) {
      inputs.push_back({i, options.inputs[placed.inputOfStream[i]], nullptr});
    }
  } else {
    for (const Replacement& replacement : options.replacements) {
      inputs.push_back({replacement.stream, replacement.file, &replacement});
    }
  }

  const std::vector<std::vector<uint32_t>> slots = recordsByStream(container);
  std::vector<ReplacementStream> replacements(streamCount);
  std::vector<LikeStreamPlan> plans(streamCount);
  for (size_t i = 0; i < streamCount; ++i) plans[i].boundAfter = container.streams[i].boundAfter;
  bool anyReplaced = false;
  std::vector<StreamReport> reports;
  // What the run holds, in packets' worth (kMaxIndexedPackets): the
  // reference's records, and the packets of the streams replaced so far.
  size_t indexed = 2 * container.records.size();
  // Every input is looked at, and each refused one named, before the run stops.
  bool refused = false;
  for (const LikeInput& input : inputs) {
    const size_t i = input.stream;
    if (i >= streamCount) {
      refuseWith(err, name + " holds " + counted(streamCount, "stream") +
                          ", numbered from 0; --replace " + input.replacement->argument +
                          " names none of them");
      refused = true;
      continue;
    }
    PackedStream& packed = replacements[i].packed;
    packed.streamId = container.streams[i].streamId;
    OggLogicalStream stream;
    StreamOrigin how;
    bool given = false;
    error.clear();
    // A stream copied, or given back as it was, holds nothing once looked
    // at; a replaced one's packets cost three times what plain pack's do,
    // each, with their header words and as the layout is planned and proved.
    size_t packetsLeft = indexed < kMaxIndexedPackets ? (kMaxIndexedPackets - indexed) / 3 : 0;
    std::string refusal =
        fitToSlot({options.convert, options.asIs}, options.like, reference.file, container,
                  slots[i], i, input.file, &packetsLeft, &stream, &how, &given, &error);
    if (refusal.empty() && !error.empty()) return refuseWith(err, error);
    if (refusal.empty() && given) continue;
    if (refusal.empty() && !packStream(stream, options, &packed, &error)) {
      refusal = streamRefusal(input.file, stream, error);
    }
    if (interruption() != 0) return interruptedRun(err);
    if (!refusal.empty()) {
      refuseWith(err, refusal);
      refused = true;
    }
    // Once the run is refused, an input is only looked at.
    if (refused) {
      packed = PackedStream{};
      continue;
    }
    bool same = false;
    std::string inputError;
    if (!sameAsReference(reference.file, container, slots[i], packed, &same, &error, &inputError)) {
      return refuseWith(err, inputError.empty() ? name + ": " + error : inputError);
    }
    if (same) {
      // Copied from the reference when written.
      packed = PackedStream{};
      continue;
    }
    std::string uncarried;
    if (!carryRecordWords(reference.file, container, slots[i], &replacements[i], &uncarried,
                          &error)) {
      return refuseWith(err, name + ": " + error);
    }
    anyReplaced = true;
    plans[i].replaced = true;
    indexed += 3 * packed.size();
    double seconds = 0;
    if (!packedSeconds(packed, &seconds, &error)) return refuseWith(err, input.file + ": " + error);
    reports.push_back({i, input.file, how, seconds, slotSeconds(container, slots[i], i)});
    if (!uncarried.empty()) notes.push_back(uncarried);
    std::vector<uint8_t> first;
    if (!readPacket(packed.stream, 0, &first, &error)) {
      return refuseWith(err, input.file + ": " + error);
    }
    const double rate = granuleRate(identifyCodec(first.data(), first.size()));
    for (const uint32_t granule : packed.granules) {
      plans[i].times.push_back(rate > 0 && granule != kNoGranule ? granule / rate : -1);
    }
  }
  if (refused) return 1;

  // Every stream as it stands: the reference whole, with no layout to work out.
  std::vector<LikeStep> steps;
  if (anyReplaced) {
    std::vector<double> rates;
    for (const ReferenceStream& stream : container.streams)
      rates.push_back(granuleRate(stream.codec));
    const LikeStepHeader header = [&](const LikeStep& step) {
      return likeStepHeader(container, replacements, step);
    };
    if (!planLikeLayout(container.records, rates, plans, &steps, &error) ||
        !proveLikeLayout(header, &steps, &error)) {
      return refuseWith(err, "cannot lay the streams out like " + name + ": " + error);
    }
  }
  std::vector<WrittenStream> written;
  for (size_t i = 0; i < streamCount; ++i) {
    written.push_back({container.streams[i].streamId, plans[i].replaced
                                                          ? replacements[i].packed.size()
                                                          : container.streams[i].records});
  }
  return finish(
      options,
      [&](std::FILE* output, std::string* writeError) {
        std::string inputError;
        if (writeLikeContainer(output, reference.file, container, steps, replacements, writeError,
                               &inputError)) {
          return true;
        }
        if (!writeError->empty()) *writeError = name + ": " + *writeError;
        if (!inputError.empty()) *writeError = inputError;
        return false;
      },
      written, reports, notes,
      counted(streamCount, "stream") + ", " + std::to_string(reports.size()) + " replaced, " +
          std::to_string(streamCount - reports.size()) + " kept as in " + name,
      out, err);
}

// Appends the streams of `input` to `packed`, the streams before them
// already there, and what became of each to `reports`: a sound file encoded
// at its own rate and channels to --codec's codec, an Ogg file's streams as
// they are, each too short to bind encoded again in its own format with
// --convert. Empty when they are taken, otherwise the line that refuses the
// input.
std::string packInput(const std::string& input, const PackOptions& options, size_t* packetsLeft,
                      std::vector<PackedStream>* packed, std::vector<StreamReport>* reports) {
  std::vector<OggLogicalStream> logical;
  std::vector<StreamOrigin> hows;
  std::string error;
  PackInput opened;
  if (!opened.open(input, &error)) return input + ": " + error;
  // The line of a container that cannot hold another stream.
  const std::string full =
      input + ": a container holds at most " + std::to_string(kMaxStreams) + " streams";
  if (opened.isSound()) {
    SoundTarget target;
    target.codec = options.codec;
    FittedSound fitted;
    if (!opened.encodeSound(target, &fitted, &error)) return input + ": " + error;
    std::vector<uint8_t> first;
    if (!readPacket(fitted.encoded.stream, 0, &first, &error)) return input + ": " + error;
    const uint32_t rate = identifyCodec(first.data(), first.size()).sampleRate;
    hows.push_back(convertedFrom(fitted, rate));
    logical.push_back(std::move(fitted.encoded.stream));
  } else {
    // No more streams than the container has room left for are read.
    if (packed->size() == kMaxStreams) return full;
    const OggReadLimits limits{kMaxStreams - packed->size(), kMaxStreams, packetsLeft};
    if (!opened.readOgg(&logical, &error, limits)) return input + ": " + error;
  }
  hows.resize(logical.size());
  for (size_t k = 0; k < logical.size(); ++k) {
    OggLogicalStream& stream = logical[k];
    if (packed->size() == kMaxStreams) return full;
    const size_t output = packed->size();
    if (!stream.packets.empty() && stream.packets.size() < kBindingRunRecords) {
      std::vector<uint8_t> first;
      if (!readPacket(stream, 0, &first, &error)) return input + ": " + error;
      const CodecFacts facts = identifyCodec(first.data(), first.size());
      if (codecTraits(facts.codec).packable) {
        if (!options.convert) return shortStreamRefusal(input, output, stream.packets.size());
        SoundTarget target;
        target.codec = facts.codec;
        FittedSound fitted;
        if (!convertStream(stream, facts, target, &fitted, &error)) return input + ": " + error;
        stream = std::move(fitted.encoded.stream);
        hows[k] = convertedFrom(fitted, facts.sampleRate);
      }
    }
    PackedStream& next = packed->emplace_back();
    next.streamId = static_cast<uint16_t>(kPackedStreamIdStep * packed->size());
    if (!packStream(stream, options, &next, &error)) {
      return streamRefusal(input, stream, error);
    }
    double seconds = 0;
    if (!packedSeconds(next, &seconds, &error)) return input + ": " + error;
    reports->push_back({output, input, hows[k], seconds, -1});
  }
  return {};
}

// The run, up to memory running out.
int pack(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const std::string program = programName(argc > 0 ? argv[0] : "", kProgram);
  const CommandLine line = readCommandLine(kOptions, argc, argv);
  if (line.help) {
    return printOn(out, usageText(program) + "\n\n" + kAbout + "\n" + optionsHelp(kOptions) + "\n" +
                            kExitStatus);
  }
  if (line.version) return printOn(out, versionLine(kProgram));
  PackOptions options;
  std::string complaint = line.complaint;
  std::string refusal;
  if (complaint.empty()) readOptions(line, &options, &complaint, &refusal);
  if (!complaint.empty()) {
    printOn(err, usageComplaint(kProgram, usageText(program), complaint));
    return kExitUsage;
  }
  if (!refusal.empty()) return refuseWith(err, refusal);
  // On Windows the program expands the inputs' wildcards itself.
  std::vector<std::string> inputs;
  for (const std::string& input : options.inputs) {
    const std::vector<std::string> matches = expandArgument(input);
    if (matches.empty()) return refuseWith(err, "no file matches " + input);
    inputs.insert(inputs.end(), matches.begin(), matches.end());
  }
  options.inputs = std::move(inputs);
  auto refuse = [&](const std::string& message) { return refuseWith(err, message); };

  // A name no file can have would fail only once every input was read.
  if (nameTooLong(options.output)) return refuse(cannotCreate(options.output, ENAMETOOLONG));
  // Written over, the reference or an input would be gone before it was
  // read.
  if (!options.like.empty() && inputAtOutput(options.output, {options.like})) {
    return refuse(options.output + " is the reference " + options.like + kOutputElsewhere);
  }
  std::vector<std::string> read = options.inputs;
  for (const Replacement& replacement : options.replacements) read.push_back(replacement.file);
  if (const std::optional<std::string> input = inputAtOutput(options.output, read)) {
    return refuse(options.output + " is the input " + *input + kOutputElsewhere);
  }
  if (const std::string refusal = refusalToReplace(options.output); !refusal.empty()) {
    return refuse(refusal);
  }
  if (!options.like.empty()) return packLike(options, out, err);

  // Every input is looked at, and each refused one named, before the run
  // stops; the packets of what comes after a refusal are not kept, so the
  // run holds no more than one that packs.
  std::vector<PackedStream> packed;
  std::vector<StreamReport> reports;
  bool refused = false;
  size_t packetsLeft = kMaxIndexedPackets;
  for (const std::string& input : options.inputs) {
    const size_t before = packed.size();
    const std::string inputRefusal = packInput(input, options, &packetsLeft, &packed, &reports);
    if (interruption() != 0) return interruptedRun(err);
    if (!inputRefusal.empty()) {
      refuse(inputRefusal);
      refused = true;
    }
    if (refused) {
      for (size_t i = before; i < packed.size(); ++i) packed[i] = PackedStream{};
    }
  }
  if (refused) return 1;
  std::vector<WrittenStream> written;
  for (const PackedStream& stream : packed) written.push_back({stream.streamId, stream.size()});
  return finish(
      options,
      [&](std::FILE* output, std::string* writeError) {
        return writeContainer(output, packed, options.interleave, writeError);
      },
      written, reports, {}, counted(packed.size(), "stream"), out, err);
}

}  // namespace

int runPackCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  // Every allocation may fail, most of all the packets held until the
  // container is written; the temporary file is removed on the way out.
  try {
    return pack(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    // Built on the stack: no memory is left to build a line in.
    char line[64];
    printOn(err, outOfMemoryLine(kProgram, line));
    return 1;
  }
}

}  // namespace marrowgate
